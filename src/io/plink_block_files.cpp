#include "io/plink_block_files.h"

#include <cstdio>
#include <ostream>

#include "base/format.h"
#include "base/output_file.h"

namespace qm {

bool Write_plink_block_files(const std::string& prefix, const RunResult& result,
                             const SnpRecords& kept, StageObserver& observer) {
  OutputFile blocks(prefix + ".blocks", observer);
  if (!blocks.is_open()) return false;
  OutputFile details(prefix + ".blocks.det", observer);
  if (!details.is_open()) return false;
  details.stream() << " CHR          BP1          BP2           KB  NSNPS SNPS\n";
  for (const BlockResult& block : result.blocks) {
    if (block.lastColumn <= block.firstColumn || block.lastColumn > kept.size()) continue;
    const SnpRecord& first = kept[block.firstColumn - 1];
    const SnpRecord& last = kept[block.lastColumn - 1];
    // PLINK counts both ends in the length: a block of one base is 0.001 kb.
    const double kb = static_cast<double>(last.position - first.position + 1) / 1000.0;
    details.stream() << Format("%4s %12lld %12lld %12s %6u ", first.chromosome.c_str(),
                               static_cast<long long>(first.position),
                               static_cast<long long>(last.position), Format("%g", kb).c_str(),
                               block.lastColumn - block.firstColumn + 1);
    blocks.stream() << "*";
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
      blocks.stream() << ' ' << kept[c - 1].name;
      details.stream() << (c == block.firstColumn ? "" : "|") << kept[c - 1].name;
    }
    blocks.stream() << '\n';
    details.stream() << '\n';
  }
  return blocks.commit() && details.commit();
}

}  // namespace qm
