#include "run/report.h"

#include "base/output_file.h"

namespace qm {

bool Write_filtered_index(const std::string& name, const std::vector<uint32_t>& kept,
                          Console& io) {
  ConsoleObserver observer(io);
  OutputFile file(name, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  for (const uint32_t snp : kept) out << snp << ' ';
  return file.commit();
}

bool Write_filtered_haplotypes(const std::string& name, const AlleleMatrix& working, Console& io) {
  const uint32_t m = working.haplotypeCount();
  const uint32_t n = working.snpCount();
  ConsoleObserver observer(io);
  OutputFile file(name, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  std::string line;
  for (uint32_t r = 0; r < m; ++r) {
    line.clear();
    for (uint32_t j = 1; j <= n; ++j) line += static_cast<char>('0' + working.cell(r, j));
    line += '\n';
    out << line;
  }
  out << "//";
  return file.commit();
}

std::vector<uint32_t> Gather_tags(const RunResult& result) {
  std::vector<uint32_t> tags;
  tags.reserve(result.tagTotal);
  for (auto block = result.blocks.rbegin(); block != result.blocks.rend(); ++block) {
    tags.insert(tags.end(), block->tagColumns.begin(), block->tagColumns.end());
  }
  return tags;
}

bool Write_report(const std::string& name, const ReportFacts& facts, const RunResult& result,
                  Console& io) {
  ConsoleObserver observer(io);
  OutputFile file(name, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  const uint64_t cells = static_cast<uint64_t>(result.haplotypeCount) * result.inputSnpCount;
  const float missingShare =
      cells == 0 ? 0.0f : static_cast<float>(result.missingCount) / static_cast<float>(cells);

  out << "The input file is: " << facts.inputName << std::endl;
  out << "The file type is: " << facts.dataType
      << " (1:genotype data file; 2:haplotype data file)" << std::endl;
  out << "number of HAPLOTYPE is: " << result.haplotypeCount
      << "\nnumber of SNP is: " << result.inputSnpCount << std::endl;
  out << result.kept.size() << " SNPs with minor allele frequency >" << facts.minorThreshold
      << std::endl;
  out << "missing data are: " << result.missingCount << ", counting for " << missingShare
      << " of total." << std::endl;
  out << "Threshold for common haplotype: " << facts.commonThreshold
      << " (used in block definition of Chromosome coverage (Patil et al., 2001)" << std::endl;
  out << "block partition: " << facts.blockDefinition
      << " (1: Chromosome coverage (Patil et al., 2001); 2: Mean of pairwise |D'| (Reich et al., "
         "2001); 3: Confidence limits of pairwise |D'| (Gabriel et al., 2002); 4: No historical "
         "recombination (Wang et al., 2002))"
      << std::endl;
  out << "Gabriel= " << facts.gabrielOrder
      << " (used in block definition of Confidence limits of pairewise |D'| (Gabriel et al., "
         "2002) and Mean of pairwise |D'| (Reich et al., 2001) when input file is genotype file. "
         "1: first block partition then haplotype estimation within a block; 2: first haplotype "
         "estimation then block partition.)"
      << std::endl;
  out << "htSNP performance criterion: " << facts.criterion
      << " (1: Alpha-percent coverage (Patil et al., 2001); 2: Haplotype diversity (Johnson et "
         "al., 2001); 3: Weighted-average haplotype r square (Weale et al., 2003))"
      << std::endl;
  out << "Search strategy: " << facts.search
      << " (1: Branch-and-Bound (BB) algorithm; 2: BB-based greedy algorithm)" << std::endl;
  out << "Window for missing data estimation is: " << facts.windowWidth
      << " (used for handle missing data when method 1 is used)" << std::endl;
  out << "Alpha=" << facts.alpha << " (used in block definitions of 1 and 2)"
      << "\tthreshold for htSNP selection=" << facts.tagThreshold << " (used for htSNPs selection)"
      << "\tminor threshold=" << facts.minorThreshold
      << " (only SNPs with frequencies > this threshold are considered)" << std::endl;
  out << "///////////Result of block partition and htSNP selection///////////////////////////"
      << std::endl;
  out << "htSNP number=" << result.tagTotal << std::endl;
  out << "Block number=" << result.blocks.size() << std::endl;
  out << "the computing time is (sec): " << result.seconds << std::endl;
  out << "\n";
  out << "Block No.\tB_len\tstart\tend\thtSNP_num\thtSNP" << std::endl;

  uint32_t number = 0;
  for (const BlockResult& block : result.blocks) {
    const uint32_t start = block.firstSnp;
    const uint32_t end = block.lastSnp;
    out << ++number << '\t' << end - start + 1 << '\t' << start << '\t' << end << '\t'
        << block.tagColumns.size() << '\t';
    for (const uint32_t column : block.tagColumns) out << result.kept[column - 1] << '\t';
    out << '\n';
  }
  return file.commit();
}

ReportFacts Report_facts(const RunSettings& s) {
  ReportFacts facts;
  facts.inputName = s.inputName;
  facts.dataType = s.dataType;
  facts.minorThreshold = s.minorThreshold;
  facts.commonThreshold = s.commonThreshold;
  facts.blockDefinition = s.blockDefinition;
  facts.gabrielOrder = s.gabrielOrder;
  facts.criterion = s.criterion;
  facts.search = s.search;
  facts.windowWidth = s.windowWidth;
  facts.alpha = s.alpha;
  facts.tagThreshold = s.tagThreshold;
  return facts;
}

}  // namespace qm
