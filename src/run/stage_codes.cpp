#include "run/stage_codes.h"

#include "run/output_name.h"

namespace qm {

namespace {

BlockDefinition Definition_of_code(int32_t code) {
  switch (code) {
    case 1: return BlockDefinition::kCoverage;
    case 2: return BlockDefinition::kMeanDprime;
    case 4: return BlockDefinition::kFourGamete;
    default: return BlockDefinition::kGabriel;
  }
}

TagCriterion Criterion_of_code(int32_t code) {
  switch (code) {
    case 2: return TagCriterion::kDiversity;
    case 3: return TagCriterion::kRSquare;
    default: return TagCriterion::kCoverage;
  }
}

MissingMethod Missing_of_code(int32_t code) {
  if (code == 1) return MissingMethod::kWindow;
  if (code == 2) return MissingMethod::kEm;
  return MissingMethod::kNone;
}

int32_t Definition_code(BlockDefinition definition) {
  switch (definition) {
    case BlockDefinition::kCoverage: return 1;
    case BlockDefinition::kMeanDprime: return 2;
    case BlockDefinition::kGabriel: return 3;
    case BlockDefinition::kFourGamete: return 4;
    // PLINK's rule finds its own blocks; the confidence-limit code sets the
    // rest of the run (genotypes phased block by block) as for gabriel.
    case BlockDefinition::kPlink: return 3;
  }
  return 3;
}

int32_t Criterion_code(TagCriterion criterion) {
  switch (criterion) {
    case TagCriterion::kCoverage: return 1;
    case TagCriterion::kDiversity: return 2;
    case TagCriterion::kRSquare: return 3;
    // The stages tag the pairwise tagger's blocks by coverage first.
    case TagCriterion::kPairwise: return 1;
    case TagCriterion::kCapture: return 4;
    case TagCriterion::kNone: return 5;
  }
  return 1;
}

}  // namespace

StageSettings Stage_settings_of(const RunSettings& run) {
  StageSettings s;
  s.inputName = run.inputName;
  s.outputStem = Output_name(run, "");
  s.genotypeFile = run.dataType == 1;
  s.blocks = Definition_of_code(run.blockDefinition);
  s.order = run.gabrielOrder == 1 ? PhaseOrder::kBlocksFirst : PhaseOrder::kWholeFirst;
  s.missing = Missing_of_code(run.missingMethod);
  s.windowWidth = run.windowWidth;
  s.tags = Criterion_of_code(run.criterion);
  s.search = run.search == 2 ? TagSearch::kGreedy : TagSearch::kExact;
  s.minorThreshold = run.minorThreshold;
  s.commonThreshold = run.commonThreshold;
  s.meanLdThreshold = run.meanLdThreshold;
  s.alpha = run.alpha;
  s.tagThreshold = run.tagThreshold;
  return s;
}

ReportFacts Report_facts_of(const StageSettings& settings) {
  ReportFacts facts;
  facts.inputName = settings.inputName;
  facts.dataType = settings.genotypeFile ? 1 : 2;
  facts.minorThreshold = settings.minorThreshold;
  facts.commonThreshold = settings.commonThreshold;
  facts.blockDefinition = Definition_code(settings.blocks);
  facts.gabrielOrder = settings.order == PhaseOrder::kBlocksFirst ? 1 : 2;
  facts.criterion = Criterion_code(settings.tags);
  facts.search = settings.search == TagSearch::kGreedy ? 2 : 1;
  facts.windowWidth = settings.windowWidth;
  facts.alpha = settings.alpha;
  facts.tagThreshold = settings.tagThreshold;
  return facts;
}

}  // namespace qm
