#include "io/result_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/matrix_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Seven records: two skipped by the reader (3, 6), one dropped by the
// minor-allele filter (record 4 = input SNP 3), one kept outside any block
// and unnamed (record 7).
struct TableFixture {
  qm::SnpRecords snps = {{"rs1", "1", 1000, "A", "G"},
                         {"rs2", "1", 2500, "C", "T"},
                         {"rs4", "1", 4000, "G", "T"},
                         {"rs5", "1", 5123, "A", "C"},
                         {"", "1", 7000, "C", "G"}};
  std::vector<uint32_t> recordNumbers = {1, 2, 4, 5, 7};
  std::vector<qm::SkippedRecord> skipped = {
      {3, "rs3", "1", 3000, "A", "AT", qm::SkipReason::kIndel},
      {6, "", "1", 6000, "C", "T", qm::SkipReason::kNoGenotype}};
  std::vector<float> maf = {0.5f, 0.25f, 0.03f, 0.125f, 0.375f};
  qm::RunResult result;
  TableFixture() {
    result.kept = {1, 2, 4, 5};
    // Tags in search order; the table lists them in position order.
    result.blocks.push_back({1, 2, 1, 2, {2, 1}, 5.0f / 6.0f});
    // The second block's tags come from the greedy search.
    result.blocks.push_back({3, 3, 4, 4, {3}, 1.0f, true});
    result.tagTotal = 3;
    result.inputSnpCount = 5;
  }
  // Block 1 holds a required tag and reaches the threshold; block 2 holds a
  // ruled-out SNP and does not.
  std::vector<qm::BlockMark> marks = {{{1}, {}, true}, {{}, {3}, false}};
  // The capture cells of the four kept SNPs, written as given.
  std::vector<qm::CaptureCells> capture = {{"rs1", "1.0000", "1.0000", "yes"},
                                           {"rs2", "1.0000", "1.0000", "yes"},
                                           {"rs5", "1.0000", "1.0000", "yes"},
                                           {"rs1-rs2:12", "0.3000", "0.9000", "yes"}};
  qm::TableInput input() const { return {snps, recordNumbers, skipped, maf, marks, capture}; }
};

TEST(ResultTables, BlocksAndSnpsAsWorkedOutByHand) {
  const fs::path dir = qmtest::Scratch_dir("result_tables");
  const TableFixture f;
  qmtest::ConsoleCapture console;
  const std::string prefix = (dir / "run").string();
  ASSERT_TRUE(qm::Write_blocks_table(prefix, f.result, f.input(), console.observer))
      << console.err.str();
  ASSERT_TRUE(qm::Write_snps_table(prefix, f.result, f.input(), console.observer))
      << console.err.str();
  EXPECT_EQ(qmtest::Read_file(dir / "run.blocks.tsv"),
            "block\tchrom\tfirst_pos\tlast_pos\tspan_kb\tsnps\tfirst_snp\tlast_snp\ttag_count\t"
            "tags\tvalue\tforced\texcluded\tcaptured\tsearch\n"
            "1\t1\t1000\t2500\t1.500\t2\trs1\trs2\t2\trs1,rs2\t0.8333\trs1\t.\tyes\texact\n"
            "2\t1\t5123\t5123\t0.000\t1\trs5\trs5\t1\trs5\t1.0000\t.\trs5\tno\tgreedy\n");
  EXPECT_EQ(qmtest::Read_file(dir / "run.snps.tsv"),
            "snp\tchrom\tpos\tallele1\tallele2\tmaf\tstatus\tblock\ttag\tbest_tag\t"
            "r2_pairwise\tr2_haplotype\tcaptured\n"
            "rs1\t1\t1000\tA\tG\t0.5000\tkept\t1\tyes\trs1\t1.0000\t1.0000\tyes\n"
            "rs2\t1\t2500\tC\tT\t0.2500\tkept\t1\tyes\trs2\t1.0000\t1.0000\tyes\n"
            "rs3\t1\t3000\tA\tAT\t.\tindel\t.\t.\t.\t.\t.\t.\n"
            "rs4\t1\t4000\tG\tT\t0.0300\tmaf\t.\t.\t.\t.\t.\t.\n"
            "rs5\t1\t5123\tA\tC\t0.1250\tkept\t2\tyes\trs5\t1.0000\t1.0000\tyes\n"
            "snp6\t1\t6000\tC\tT\t.\tno-gt\t.\t.\t.\t.\t.\t.\n"
            "snp7\t1\t7000\tC\tG\t0.3750\tkept\t.\tno\trs1-rs2:12\t0.3000\t0.9000\tyes\n");
  // Only the two tables are left: the temporaries were renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(ResultTables, UnknownNamesPositionsAndTagsAreDots) {
  const fs::path dir = qmtest::Scratch_dir("result_tables_dots");
  // A haplotype text file: SNPs without name, chromosome or position.
  const qm::SnpRecords snps(3);
  qm::RunResult result;
  result.kept = {2, 3};
  result.blocks.push_back({1, 2, 2, 3, {}, 0.5f});
  qmtest::ConsoleCapture console;
  const std::string prefix = (dir / "hap").string();
  ASSERT_TRUE(qm::Write_blocks_table(prefix, result, {snps, {}, {}, {}}, console.observer));
  ASSERT_TRUE(qm::Write_snps_table(prefix, result, {snps, {}, {}, {}}, console.observer));
  const std::string blocks = qmtest::Read_file(dir / "hap.blocks.tsv");
  EXPECT_EQ(blocks.substr(blocks.find('\n') + 1), "1\t.\t.\t.\t.\t2\tsnp2\tsnp3\t0\t.\t0.5000\t.\t.\t.\texact\n");
  const std::string rows = qmtest::Read_file(dir / "hap.snps.tsv");
  EXPECT_EQ(rows.substr(rows.find('\n') + 1),
            "snp1\t.\t.\t.\t.\t.\tmaf\t.\t.\t.\t.\t.\t.\n"
            "snp2\t.\t.\t.\t.\t.\tkept\t1\tno\t.\t.\t.\t.\n"
            "snp3\t.\t.\t.\t.\t.\tkept\t1\tno\t.\t.\t.\t.\n");
}

TEST(ResultTables, AResultBeyondTheInputWritesNothing) {
  const fs::path dir = qmtest::Scratch_dir("result_tables_bad");
  TableFixture f;
  f.result.blocks[1].tagColumns = {9};
  qmtest::ConsoleCapture console;
  const std::string prefix = (dir / "run").string();
  EXPECT_FALSE(qm::Write_blocks_table(prefix, f.result, f.input(), console.observer));
  f.result.blocks[1].tagColumns = {3};
  f.marks[0].forcedColumns = {5};
  EXPECT_FALSE(qm::Write_blocks_table(prefix, f.result, f.input(), console.observer));
  f.marks.pop_back();
  EXPECT_FALSE(qm::Write_blocks_table(prefix, f.result, f.input(), console.observer));
  f.capture.pop_back();
  EXPECT_FALSE(qm::Write_snps_table(prefix, f.result, f.input(), console.observer));
  f.capture = TableFixture().capture;
  f.result.kept.back() = 6;
  EXPECT_FALSE(qm::Write_snps_table(prefix, f.result, f.input(), console.observer));
  EXPECT_NE(console.err.str().find("run.blocks.tsv"), std::string::npos);
  EXPECT_NE(console.err.str().find("run.snps.tsv"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
