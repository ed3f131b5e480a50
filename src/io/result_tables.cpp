#include "io/result_tables.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/observed_streams.h"
#include "base/output_file.h"

namespace qm {

namespace {

// A value of a table cell: the text, or "." when it is empty.
std::string Cell(const std::string& text) { return text.empty() ? "." : text; }

std::string Position_cell(int64_t position) {
  return position > 0 ? std::to_string(position) : ".";
}

std::string Four_decimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
  return text;
}

// (last - first) / 1000 with three decimals, exactly: the difference in
// bases written with a decimal point three places from the right.
std::string Span_kb(int64_t first, int64_t last) {
  const int64_t bases = last - first;
  const int64_t whole = (bases < 0 ? -bases : bases) / 1000;
  const int64_t rest = (bases < 0 ? -bases : bases) % 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld.%03lld", bases < 0 ? "-" : "",
                static_cast<long long>(whole), static_cast<long long>(rest));
  return text;
}

uint32_t Record_number(const TableInput& input, uint32_t snpNumber) {
  return input.recordNumbers.empty() ? snpNumber : input.recordNumbers[snpNumber - 1];
}

std::string Snp_name(const TableInput& input, uint32_t snpNumber) {
  return Record_name(input.snps[snpNumber - 1].name, Record_number(input, snpNumber));
}

// Checks that every number of the result points into the input, so that the
// writers index without fear. Reports the first fault against the file.
bool Consistent(const std::string& fileName, const RunResult& result, const TableInput& input,
                std::ostream& err) {
  const auto fault = [&](const std::string& what) {
    err << "can not write " << fileName << ": " << what << std::endl;
    return false;
  };
  const size_t snpCount = input.snps.size();
  if (!input.recordNumbers.empty() && input.recordNumbers.size() != snpCount) {
    return fault("the record numbers do not match the SNPs");
  }
  if (!input.minorFrequencies.empty() && input.minorFrequencies.size() != snpCount) {
    return fault("the minor-allele frequencies do not match the SNPs");
  }
  for (uint32_t snp : result.kept) {
    if (snp < 1 || snp > snpCount) return fault("a kept SNP number beyond the input");
  }
  const size_t columnCount = result.kept.size();
  for (const BlockResult& block : result.blocks) {
    if (block.firstColumn < 1 || block.lastColumn < block.firstColumn ||
        block.lastColumn > columnCount || block.firstSnp < 1 || block.lastSnp > snpCount ||
        block.lastSnp < block.firstSnp) {
      return fault("a block beyond the kept SNPs");
    }
    for (uint32_t column : block.tagColumns) {
      if (column < 1 || column > columnCount) return fault("a tag beyond the kept SNPs");
    }
  }
  if (!input.capture.empty() && input.capture.size() != result.kept.size()) {
    return fault("the capture cells do not match the kept SNPs");
  }
  if (!input.marks.empty() && input.marks.size() != result.blocks.size()) {
    return fault("the block marks do not match the blocks");
  }
  for (const BlockMark& mark : input.marks) {
    for (uint32_t column : mark.forcedColumns) {
      if (column < 1 || column > columnCount) return fault("a required tag beyond the kept SNPs");
    }
    for (uint32_t column : mark.barredColumns) {
      if (column < 1 || column > columnCount) return fault("an excluded SNP beyond the kept SNPs");
    }
  }
  return true;
}

}  // namespace

std::string Record_name(const std::string& name, uint32_t recordNumber) {
  return name.empty() ? "snp" + std::to_string(recordNumber) : name;
}

bool Write_blocks_table(const std::string& prefix, const RunResult& result,
                        const TableInput& input, StageObserver& observer) {
  ObservedStreams io(observer);
  const std::string fileName = prefix + ".blocks.tsv";
  if (!Consistent(fileName, result, input, io.err)) return false;
  OutputFile file(fileName, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  out << "block\tchrom\tfirst_pos\tlast_pos\tspan_kb\tsnps\tfirst_snp\tlast_snp\ttag_count\ttags"
         "\tvalue\tforced\texcluded\tcaptured\tsearch\n";
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    const SnpRecord& first = input.snps[block.firstSnp - 1];
    const SnpRecord& last = input.snps[block.lastSnp - 1];
    std::vector<uint32_t> tags = block.tagColumns;
    std::sort(tags.begin(), tags.end());
    const auto names_of = [&](const std::vector<uint32_t>& columns) {
      std::string names;
      for (uint32_t column : columns) {
        if (!names.empty()) names += ',';
        names += Snp_name(input, result.kept[column - 1]);
      }
      return names;
    };
    const std::string tagNames = names_of(tags);
    const BlockMark* mark = input.marks.empty() ? nullptr : &input.marks[b];
    const bool positioned = first.position > 0 && last.position > 0;
    out << b + 1 << '\t' << Cell(first.chromosome) << '\t' << Position_cell(first.position)
        << '\t' << Position_cell(last.position) << '\t'
        << (positioned ? Span_kb(first.position, last.position) : ".") << '\t'
        << block.lastColumn - block.firstColumn + 1 << '\t' << Snp_name(input, block.firstSnp)
        << '\t' << Snp_name(input, block.lastSnp) << '\t' << tags.size() << '\t'
        << Cell(tagNames) << '\t' << (input.untagged ? "." : Four_decimals(block.reached)) << '\t'
        << (mark ? Cell(names_of(mark->forcedColumns)) : ".") << '\t'
        << (mark ? Cell(names_of(mark->barredColumns)) : ".") << '\t'
        << (mark ? (mark->captured ? "yes" : "no") : ".") << '\t'
        << (input.untagged ? "." : block.greedy ? "greedy" : "exact") << '\n';
  }
  return file.commit();
}

bool Write_snps_table(const std::string& prefix, const RunResult& result,
                      const TableInput& input, StageObserver& observer) {
  ObservedStreams io(observer);
  const std::string fileName = prefix + ".snps.tsv";
  if (!Consistent(fileName, result, input, io.err)) return false;
  // What each input SNP became: its working column (0 when dropped), its
  // block number (0 when none) and whether it is a tag.
  const size_t snpCount = input.snps.size();
  std::vector<uint32_t> columnOf(snpCount + 1, 0);
  for (size_t c = 0; c < result.kept.size(); ++c) {
    columnOf[result.kept[c]] = static_cast<uint32_t>(c + 1);
  }
  std::vector<uint32_t> blockOf(result.kept.size() + 1, 0);
  std::vector<bool> tagAt(result.kept.size() + 1, false);
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
      blockOf[c] = static_cast<uint32_t>(b + 1);
    }
    for (uint32_t c : block.tagColumns) tagAt[c] = true;
  }

  OutputFile file(fileName, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  out << "snp\tchrom\tpos\tallele1\tallele2\tmaf\tstatus\tblock\ttag\tbest_tag\tr2_pairwise"
         "\tr2_haplotype\tcaptured\n";
  // Used and skipped records, each in input order, merged by record number.
  size_t skippedAt = 0;
  const auto write_skipped_before = [&](uint64_t recordNumber) {
    while (skippedAt < input.skipped.size() &&
           input.skipped[skippedAt].recordNumber < recordNumber) {
      const SkippedRecord& s = input.skipped[skippedAt++];
      out << Record_name(s.name, s.recordNumber) << '\t' << Cell(s.chromosome) << '\t'
          << Position_cell(s.position) << '\t' << Cell(s.allele1) << '\t' << Cell(s.allele2)
          << "\t.\t" << Skip_reason_name(s.reason) << "\t.\t.\t.\t.\t.\t.\n";
    }
  };
  // The rows follow the input's records even when the reader took them in
  // another order (a variant list put in position order).
  std::vector<uint32_t> rowSnps(snpCount);
  for (uint32_t snp = 1; snp <= snpCount; ++snp) rowSnps[snp - 1] = snp;
  std::stable_sort(rowSnps.begin(), rowSnps.end(), [&](uint32_t a, uint32_t b) {
    return Record_number(input, a) < Record_number(input, b);
  });
  for (const uint32_t snp : rowSnps) {
    write_skipped_before(Record_number(input, snp));
    const SnpRecord& record = input.snps[snp - 1];
    const uint32_t column = columnOf[snp];
    out << Snp_name(input, snp) << '\t' << Cell(record.chromosome) << '\t'
        << Position_cell(record.position) << '\t' << Cell(record.allele1) << '\t'
        << Cell(record.allele2) << '\t'
        << (input.minorFrequencies.empty() ? "." : Four_decimals(input.minorFrequencies[snp - 1]))
        << '\t' << (column != 0 ? "kept" : "maf") << '\t'
        << (column != 0 && blockOf[column] != 0 ? std::to_string(blockOf[column]) : ".") << '\t'
        << (column == 0 ? "." : tagAt[column] ? "yes" : "no");
    if (column != 0 && !input.capture.empty()) {
      const CaptureCells& cells = input.capture[column - 1];
      out << '\t' << Cell(cells.bestTag) << '\t' << Cell(cells.r2Pairwise) << '\t'
          << Cell(cells.r2Haplotype) << '\t' << Cell(cells.captured) << '\n';
    } else {
      out << "\t.\t.\t.\t.\n";
    }
  }
  write_skipped_before(uint64_t{UINT32_MAX} + 1);
  return file.commit();
}

}  // namespace qm
