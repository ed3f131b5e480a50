#include "run/report.h"

#include "run/output_file.h"

namespace qm {

bool Write_filtered_index(const std::string& name, const KeptSnps& kept, uint32_t keptCount,
                          Console& io) {
  OutputFile file(name, io);
  if (!file.is_open()) return false;
  std::ofstream& out = file.stream();
  for (uint32_t j = 1; j <= keptCount; ++j) out << kept[j] << ' ';
  return file.commit();
}

bool Write_filtered_haplotypes(const std::string& name, const RowMatrix& working, uint32_t m,
                               uint32_t n, Console& io) {
  OutputFile file(name, io);
  if (!file.is_open()) return false;
  std::ofstream& out = file.stream();
  std::string line;
  for (uint32_t r = 0; r < m; ++r) {
    line.clear();
    for (uint32_t j = 1; j <= n; ++j) line += std::to_string(working.rows[r][j]);
    line += '\n';
    out << line;
  }
  out << "//";
  return file.commit();
}

std::vector<uint32_t> Gather_tags(const BlockList& list) {
  std::vector<uint32_t> tags;
  tags.reserve(list.tagTotal);
  for (const BlockRecord* block = list.head.get(); block != nullptr; block = block->next.get()) {
    for (int32_t position : block->tagPositions) tags.push_back(static_cast<uint32_t>(position));
  }
  return tags;
}

bool Write_report(const std::string& name, const ReportFacts& facts, const BlockList& list,
                  const KeptSnps& kept, Console& io) {
  OutputFile file(name, io);
  if (!file.is_open()) return false;
  std::ofstream& out = file.stream();
  const uint64_t cells = static_cast<uint64_t>(facts.haplotypeCount) * facts.inputSnpCount;
  const float missingShare =
      cells == 0 ? 0.0f : static_cast<float>(facts.missingCount) / static_cast<float>(cells);

  out << "The input file is: " << facts.inputName << std::endl;
  out << "The file type is: " << facts.dataType
      << " (1:genotype data file; 2:haplotype data file)" << std::endl;
  out << "number of HAPLOTYPE is: " << facts.haplotypeCount
      << "\nnumber of SNP is: " << facts.inputSnpCount << std::endl;
  out << facts.keptCount << " SNPs with minor allele frequency >" << facts.minorThreshold
      << std::endl;
  out << "missing data are: " << facts.missingCount << ", counting for " << missingShare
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
  out << "htSNP number=" << list.tagTotal << std::endl;
  out << "Block number=" << list.blockCount << std::endl;
  out << "the computing time is (sec): " << facts.seconds << std::endl;
  out << "\n";
  out << "Block No.\tB_len\tstart\tend\thtSNP_num\thtSNP" << std::endl;

  // The list runs from the last block back to the first; the report numbers
  // blocks from the start of the sequence.
  std::vector<const BlockRecord*> blocks;
  blocks.reserve(list.blockCount);
  for (const BlockRecord* block = list.head.get(); block != nullptr; block = block->next.get()) {
    blocks.push_back(block);
  }
  uint32_t number = 0;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    const BlockRecord& block = **it;
    const uint32_t start = kept[block.firstSnp];
    const uint32_t end = kept[block.lastSnp];
    out << ++number << '\t' << end - start + 1 << '\t' << start << '\t' << end << '\t'
        << block.tagCount << '\t';
    for (int32_t position : block.tagPositions) out << kept[position] << '\t';
    out << '\n';
  }
  return file.commit();
}

}  // namespace qm
