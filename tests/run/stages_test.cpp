// The stages as plain functions: settings turned into stage parameters, and
// the partition and tag stage's result value.
#include <gtest/gtest.h>

#include <sstream>

#include "blocks/block_definitions.h"
#include "engine/stages.h"
#include "run/stage_codes.h"
#include "support/matrix_fixtures.h"

namespace qm {
namespace {

TEST(Stages, SettingsBecomeTheParametersOfEachStage) {
  RunSettings s;
  s.inputName = "data/g.txt";
  s.dataType = 1;
  s.blockDefinition = 3;
  s.gabrielOrder = 1;
  s.criterion = 1;
  s.search = 2;
  s.alpha = 0.7f;
  s.tagThreshold = 0.9f;
  s.commonThreshold = 0.1f;
  s.missingMethod = 2;
  s.windowWidth = 5;
  const ReadParams read = Read_params(Stage_settings_of(s));
  EXPECT_TRUE(read.genotypeFile);
  EXPECT_TRUE(read.genotypeRows);  // blocks first under definition 3
  EXPECT_EQ(read.assignmentFile, "data/g.txt.ind");
  const PartitionParams partition = Partition_params(Stage_settings_of(s), true);
  EXPECT_TRUE(partition.blocks.genotypeMode);
  EXPECT_TRUE(partition.blocks.regroupMissing);
  EXPECT_EQ(partition.blocks.maxSpanKb, 0u);  // no span limit unless asked for
  EXPECT_EQ(partition.blocks.definition, BlockDefinition::kGabriel);
  EXPECT_EQ(partition.tags.search, TagSearch::kGreedy);
  EXPECT_FALSE(partition.tags.coverageDefinition);
  EXPECT_EQ(Fill_params(Stage_settings_of(s)).method, MissingMethod::kEm);
  EXPECT_EQ(Fill_params(Stage_settings_of(s)).completionFile, "data/g.txt.ind");

  // Phasing first, or another definition, keeps the genotypes off the block stage.
  s.gabrielOrder = 2;
  EXPECT_FALSE(Read_params(Stage_settings_of(s)).genotypeRows);
  s.gabrielOrder = 1;
  s.blockDefinition = 4;
  EXPECT_FALSE(Partition_params(Stage_settings_of(s), false).blocks.genotypeMode);
  s.blockDefinition = 1;
  EXPECT_TRUE(Partition_params(Stage_settings_of(s), false).blocks.evaluatorDecides);
  EXPECT_TRUE(Partition_params(Stage_settings_of(s), false).tags.coverageDefinition);

  // The codes outside the named ones: any search but 2 is branch and bound,
  // any fill-in method but 1 and 2 leaves the alleles missing.
  s.search = 7;
  s.missingMethod = 3;
  EXPECT_EQ(Stage_settings_of(s).search, TagSearch::kExact);
  EXPECT_EQ(Fill_params(Stage_settings_of(s)).method, MissingMethod::kNone);
  // A result folder puts the files there under the input's base name.
  s.hasResultDir = true;
  s.resultDir = "out/";
  EXPECT_EQ(Read_params(Stage_settings_of(s)).frequencyFile, "out/g.txt.hap");
}

TEST(Stages, ALongRunsReportStatesTheCodesOfItsChoices) {
  // The report's codes as the prompting face numbers its choices; the long
  // face's own choices take the codes of what the stages do with them.
  struct Case { BlockDefinition blocks; TagCriterion tags; TagSearch search; PhaseOrder order;
                int32_t definition, criterion, searchCode, gabrielOrder; };
  const Case cases[] = {
      {BlockDefinition::kCoverage, TagCriterion::kCoverage, TagSearch::kExact, PhaseOrder::kBlocksFirst, 1, 1, 1, 1},
      {BlockDefinition::kMeanDprime, TagCriterion::kDiversity, TagSearch::kGreedy, PhaseOrder::kWholeFirst, 2, 2, 2, 2},
      {BlockDefinition::kGabriel, TagCriterion::kRSquare, TagSearch::kExact, PhaseOrder::kBlocksFirst, 3, 3, 1, 1},
      {BlockDefinition::kFourGamete, TagCriterion::kCapture, TagSearch::kExact, PhaseOrder::kBlocksFirst, 4, 4, 1, 1},
      {BlockDefinition::kPlink, TagCriterion::kNone, TagSearch::kGreedy, PhaseOrder::kBlocksFirst, 3, 5, 2, 1},
  };
  for (const Case& c : cases) {
    StageSettings settings;
    settings.inputName = "in.vcf";
    settings.genotypeFile = c.definition == 2;
    settings.blocks = c.blocks;
    settings.tags = c.tags;
    settings.search = c.search;
    settings.order = c.order;
    settings.windowWidth = 7;
    const ReportFacts facts = Report_facts_of(settings);
    SCOPED_TRACE(c.definition);
    EXPECT_EQ(facts.inputName, "in.vcf");
    EXPECT_EQ(facts.dataType, c.definition == 2 ? 1 : 2);
    EXPECT_EQ(facts.blockDefinition, c.definition);
    EXPECT_EQ(facts.criterion, c.criterion);
    EXPECT_EQ(facts.search, c.searchCode);
    EXPECT_EQ(facts.gabrielOrder, c.gabrielOrder);
    EXPECT_EQ(facts.windowWidth, 7);
  }
}

TEST(Stages, PartitionGivesBlocksInSnpOrderNamedByInputSnps) {
  // Six haplotypes of four SNPs: SNPs 1 and 3 show all four gametes, so the
  // four-gamete test cuts 1-2 | 3-4; in each block one SNP tells the common
  // patterns apart, the later-ranked one first built: SNPs 2 and 4.
  AlleleMatrix matrix =
      qmtest::Matrix_of({"1111", "1122", "2211", "2222", "1111", "2221"});
  const RowWeights weights(6, 1.0f);
  KeptSnps kept;
  kept.inputNumbers = {2, 3, 5, 8};
  kept.records = {{"rs2", "", 0, "", ""}, {"rs3", "", 0, "", ""}, {"rs5", "", 0, "", ""},
                  {"rs8", "", 0, "", ""}};
  PartitionParams params;
  params.blocks.definition = BlockDefinition::kFourGamete;
  params.tags.criterion = TagCriterion::kCoverage;
  params.tags.search = TagSearch::kExact;
  params.tags.tagThreshold = 0.8f;
  qmtest::ConsoleCapture console;
  RunResult result;
  ASSERT_EQ(Partition_and_tag(matrix, weights, params, kept, console.observer, result).code,
            StatusCode::kOk);
  ASSERT_EQ(result.blocks.size(), 2u);
  EXPECT_EQ(result.blocks[0].firstColumn, 1u);
  EXPECT_EQ(result.blocks[0].lastColumn, 2u);
  EXPECT_EQ(result.blocks[0].firstSnp, 2u);
  EXPECT_EQ(result.blocks[0].lastSnp, 3u);
  EXPECT_EQ(result.blocks[0].tagColumns, (std::vector<uint32_t>{2}));
  EXPECT_EQ(result.blocks[1].firstSnp, 5u);
  EXPECT_EQ(result.blocks[1].lastSnp, 8u);
  EXPECT_EQ(result.blocks[1].tagColumns, (std::vector<uint32_t>{4}));
  EXPECT_EQ(result.tagTotal, 2u);
  EXPECT_EQ(result.kept, kept.inputNumbers);
  ASSERT_EQ(result.snps.size(), 4u);
  EXPECT_EQ(result.snps[3].name, "rs8");
  EXPECT_EQ(result.haplotypeCount, 6u);
  // Block 1-2 holds 11 and 22 (three rows each): SNP 2 tells both apart, all
  // six rows. Block 3-4 holds 11 (3 rows), 22 (2) and 21 (1): SNP 4 tells
  // 11 (allele 1) from 22 (allele 2), while 21 shares 11's allele: 5 of 6 rows.
  EXPECT_FLOAT_EQ(result.blocks[0].reached, 1.0f);
  EXPECT_FLOAT_EQ(result.blocks[1].reached, 5.0f / 6.0f);

  // A definition outside the table (PLINK's rule cuts its own blocks) gives
  // no partition.
  params.blocks.definition = BlockDefinition::kPlink;
  EXPECT_EQ(Find_block_definition(BlockDefinition::kPlink), nullptr);
  EXPECT_EQ(Partition_and_tag(matrix, weights, params, kept, console.observer, result).code,
            StatusCode::kNoPartition);
  EXPECT_EQ(Block_definitions().size(), 4u);
}

TEST(Stages, AConsoleThatDoesNotWaitReadsNothingAtAPause) {
  std::istringstream in("x rest");
  std::ostringstream out, err;
  Console io(in, out, err);
  io.waits = false;
  io.pause();
  std::string word;
  in >> word;
  EXPECT_EQ(word, "x");
}

}  // namespace
}  // namespace qm
