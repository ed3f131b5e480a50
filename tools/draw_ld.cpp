// draw_ld: draws the LD picture (and optionally writes the pair table) of a
// haplotype data file, with confidence-limit blocks and greedy coverage tags,
// until the long-option run draws it itself. Used for the picture in docs/,
// for the comparison with PLINK and for timing the drawing.
//
// Usage:
//   draw_ld --hap FILE [--snps FILE] --out PREFIX [--measure dprime|r2]
//           [--max-kb N] [--table] [--no-blocks] [--region TEXT]
// --snps names a table with a header line and the columns: column number,
// SNP name, chromosome, position (as the bundled ceph.snps.tsv); without it
// positions are unknown and SNP j is named snpj.
// Prints the times of the block stage, the drawing and the table, and the
// sizes of the files, on standard output. Result: 0 on success, 1 on failure.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/confidence_blocks.h"
#include "blocks/ld_measures.h"
#include "blocks/pair_ld.h"
#include "picture/ld_plot.h"
#include "picture/ld_table.h"
#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "run/settings.h"
#include "tags/cover_search.h"

namespace {

double Seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string hapPath, snpsPath, prefix, region;
  qm::LdPlotOptions options;
  bool table = false, blocks = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--hap") hapPath = value();
    else if (arg == "--snps") snpsPath = value();
    else if (arg == "--out") prefix = value();
    else if (arg == "--region") region = value();
    else if (arg == "--measure") options.measure = value() == "r2" ? qm::PlotMeasure::kR2 : qm::PlotMeasure::kDprime;
    else if (arg == "--max-kb") options.maxKb = std::stod(value());
    else if (arg == "--table") table = true;
    else if (arg == "--no-blocks") blocks = false;
    else {
      std::cerr << "draw_ld: unknown argument " << arg << "\n";
      return 1;
    }
  }
  if (hapPath.empty() || prefix.empty()) {
    std::cerr << "usage: draw_ld --hap FILE [--snps FILE] --out PREFIX [--measure dprime|r2] [--max-kb N] [--table] [--no-blocks]\n";
    return 1;
  }

  // Haplotype rows: one line of allele digits each, up to "//" or an empty line.
  std::ifstream hap(hapPath);
  if (!hap) {
    std::cerr << "draw_ld: can not open " << hapPath << "\n";
    return 1;
  }
  qm::AlleleMatrix alleles;
  qm::RowMatrix rows;
  std::string line;
  while (std::getline(hap, line) && !line.empty() && line.rfind("//", 0) != 0) {
    std::vector<uint8_t> codes;
    std::vector<int32_t> row(1, 0);
    for (char c : line) {
      if (c < '0' || c > '3') continue;
      codes.push_back(static_cast<uint8_t>(c - '0'));
      row.push_back(c - '0');
    }
    if (!rows.rows.empty() && row.size() != rows.rows[0].size()) {
      std::cerr << "draw_ld: " << hapPath << " line " << rows.rows.size() + 1 << ": another SNP count\n";
      return 1;
    }
    alleles.appendRow(codes);
    rows.rows.push_back(std::move(row));
  }
  const uint32_t m = alleles.haplotypeCount();
  const uint32_t n = alleles.snpCount();
  if (m == 0 || n == 0) {
    std::cerr << "draw_ld: no haplotype in " << hapPath << "\n";
    return 1;
  }

  qm::SnpRecords snps(n);
  for (uint32_t j = 0; j < n; ++j) snps[j].name = "snp" + std::to_string(j + 1);
  if (!snpsPath.empty()) {
    std::ifstream table(snpsPath);
    std::getline(table, line);
    uint32_t j = 0;
    while (j < n && std::getline(table, line)) {
      std::istringstream fields(line);
      std::string column;
      fields >> column >> snps[j].name >> snps[j].chromosome >> snps[j].position;
      ++j;
    }
    if (j != n) {
      std::cerr << "draw_ld: " << snpsPath << " lists " << j << " SNPs, the haplotypes have " << n << "\n";
      return 1;
    }
  }
  if (region.empty()) {
    region = snps[0].position > 0 ? "chr" + snps[0].chromosome + ":" + std::to_string(snps[0].position) +
                                        "-" + std::to_string(snps[n - 1].position)
                                  : std::to_string(n) + " SNPs of " + hapPath;
  }

  const std::vector<float> weights(m, 1.0f);
  qm::RunResult result;
  auto start = std::chrono::steady_clock::now();
  if (blocks) {
    qm::Reset_settings();
    qm::settings().commonThreshold = 0.05f;
    qm::settings().tagThreshold = 0.8f;
    qm::Pad_run_code_rows(rows);
    qm::RowMatrix read = rows;
    qm::runCode(read, qm::kBlockDefinitionRow) = 3;
    qm::runCode(read, qm::kDataTypeRow) = 2;
    qm::runCode(rows, qm::kCriterionRow) = 1;
    qm::runCode(rows, qm::kSearchRow) = 2;
    std::ostringstream out, err;
    std::istringstream in;
    qm::Console io(in, out, err);
    const qm::StretchEvaluator evaluate = [&](uint32_t first, uint32_t last) {
      // The heaviest haplotypes up to 80% of the weight are told apart.
      return qm::Tag_cover(first, last, 0.8f, 0.8f, read, rows, weights, m, io);
    };
    const qm::BlockList list = qm::Partition_CL(read, rows, weights, m, n, 0.8f, evaluate, qm::GenotypeSeam{}, io);
    for (const qm::BlockRecord* record = list.head.get(); record != nullptr; record = record->next.get()) {
      qm::BlockResult block;
      block.firstColumn = record->firstSnp;
      block.lastColumn = record->lastSnp;
      for (int32_t tag : record->tagPositions) block.tagColumns.push_back(static_cast<uint32_t>(tag));
      result.blocks.insert(result.blocks.begin(), block);
    }
    std::cout << "blocks: " << result.blocks.size() << " in " << Seconds_since(start) << " s\n";
  }

  const qm::HaplotypePairs source = qm::Make_haplotype_pairs(alleles, weights);
  qm::LdPlotInput input;
  input.snps = snps;
  input.result = blocks ? &result : nullptr;
  input.region = region;
  input.sampleCount = m / 2;
  input.blockDefinition = blocks ? "gabriel" : "none";
  input.criterion = blocks ? "coverage (greedy)" : "none";
  input.measure = [&source](uint32_t a, uint32_t b) { return qm::Pair_ld(source, a, b); };

  start = std::chrono::steady_clock::now();
  qm::LdPlotLayout layout;
  if (!qm::Write_ld_svg(prefix + ".ld.svg", input, options, std::cerr, &layout)) return 1;
  std::cout << "drawing: " << Seconds_since(start) << " s, " << std::filesystem::file_size(prefix + ".ld.svg")
            << " bytes, tile " << layout.tile << "\n";
  if (table) {
    start = std::chrono::steady_clock::now();
    qm::LdTableInput tableInput;
    tableInput.snps = snps;
    tableInput.measure = input.measure;
    if (!qm::Write_ld_table(prefix + ".ld.tsv.gz", tableInput, options.maxKb, std::cerr)) return 1;
    std::cout << "table: " << Seconds_since(start) << " s, "
              << std::filesystem::file_size(prefix + ".ld.tsv.gz") << " bytes\n";
  }
  return 0;
}
