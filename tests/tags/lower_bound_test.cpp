#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tags/lower_bound.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runs a body with the current working directory set to dir.
template <typename Body>
void In_folder(const fs::path& dir, Body body) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(before);
}

// The least sum over k columns of min(ones, a - ones) over every set of a
// distinct k-bit rows, found by trying every set.
std::vector<int> Brute_force_minima(uint32_t k) {
  const uint32_t vectors = 1u << k;
  std::vector<int> best(vectors + 1, -1);
  for (uint64_t set = 0; set < (uint64_t{1} << vectors); ++set) {
    const int a = std::popcount(set);
    int total = 0;
    for (uint32_t column = 0; column < k; ++column) {
      int ones = 0;
      for (uint32_t v = 0; v < vectors; ++v) {
        if ((set >> v & 1) && (v >> column & 1)) ++ones;
      }
      total += std::min(ones, a - ones);
    }
    if (best[a] < 0 || total < best[a]) best[a] = total;
  }
  return best;
}

TEST(LowerBound, ClosedFormIsTheExactMinimumOnSmallCells) {
  for (uint32_t k = 1; k <= 4; ++k) {
    const std::vector<int> minima = Brute_force_minima(k);
    for (uint32_t a = 1; a <= (1u << k); ++a) {
      EXPECT_EQ(Dyna_closed_form(a, k), minima[a]) << "a=" << a << " k=" << k;
    }
    EXPECT_EQ(Dyna_closed_form((1u << k) + 1, k), -1) << "k=" << k;
  }
}

TEST(LowerBound, RulesAnswerWithoutTables) {
  // Run where no table file lies, so that only the rules can answer.
  const fs::path empty = qmtest::Scratch_dir("dyna_rules");
  In_folder(empty, [] {
    struct Case { uint32_t a, k; int32_t expected; };
    const Case cases[] = {
        {1, 1, 0}, {1, 7, 0}, {7, 0, 0},     // a group of one row, or no further SNP
        {2, 1, 1}, {3, 1, -1},               // one SNP splits two rows only
        {5, 2, -1}, {3, 3, 2}, {4, 9, 3},    // more rows than 2^k; a <= k gives a - 1
        {32, 5, 80},                         // all 32 five-bit rows: 16 minority rows per SNP
        {33, 5, -1},                         // still more than 2^k
        {40, 6, 90},                         // weights 0, 1 x 6, 2 x 15, 3 x 18
        {32, 0, -1},                         // a large group needs some SNP
        {35, 40, 34},                        // a <= k, also for a large group
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Find_dynaF(c.a, c.k), c.expected) << "a=" << c.a << " k=" << c.k;
    }
    // Without files every readable cell falls back to the closed form.
    EXPECT_EQ(Find_dynaF(3, 2), 2);
    EXPECT_EQ(Find_dynaF(5, 3), 5);
    EXPECT_EQ(Find_dynaF(31, 30), 30);
  });
}

TEST(LowerBound, TableFilesInTheWorkingDirectoryChangeNothing) {
  // Stale or edited table files, as an older build left them beside the
  // data: the bounds stay the exact closed form.
  const fs::path dir = qmtest::Scratch_dir("dyna_files");
  std::string ten;
  ten += "7\t8\r\n";
  for (int line = 1; line < 9; ++line) ten += "0\n";
  ten += "4\tx\t6\n";
  qmtest::Write_file(dir / "dyna_table0.txt", "0\n0\n0\t0\n0\t0\t0\t0\t0\n");
  qmtest::Write_file(dir / "dyna_table10.txt", ten);
  qmtest::Write_file(dir / "dyna_table30.txt", "5\n");
  In_folder(dir, [] {
    for (const auto& [a, k] : {std::pair{11u, 10u}, {12u, 10u}, {20u, 19u}, {22u, 19u},
                               {31u, 30u}, {4u, 2u}, {5u, 3u}}) {
      EXPECT_EQ(Find_dynaF(a, k), Dyna_closed_form(a, k)) << "a=" << a << " k=" << k;
    }
    EXPECT_EQ(Find_dynaF(11, 10), 10);  // ten SNPs of one minority each, one of two
    EXPECT_EQ(Find_dynaF(2, 1), 1);
  });
}

#ifdef QM_TABLE_TOOL
TEST(LowerBound, WrittenTablesHoldTheExactMinimumInEveryCell) {
  const fs::path dir = qmtest::Scratch_dir("dyna_tool");
  ASSERT_EQ(std::system((std::string(QM_TABLE_TOOL) + " " + dir.string()).c_str()), 0);
  for (uint32_t base = 0; base <= 30; base += 10) {
    const fs::path path = dir / Dyna_table_name(base);
    ASSERT_TRUE(qmtest::File_exists(path)) << path;
    std::istringstream text(qmtest::Read_file(path));
    std::string line;
    uint32_t k = base;
    for (; std::getline(text, line); ++k) {
      std::vector<int32_t> fields;
      std::istringstream cells(line);
      std::string cell;
      while (std::getline(cells, cell, '\t')) fields.push_back(std::stoi(cell));
      if (k < 2) continue;  // lines of no use to a search
      const uint32_t largest = std::min<uint32_t>(31, k < 5 ? (1u << k) : 31);
      ASSERT_GE(fields.size() + k + 1, largest + 1) << "k=" << k;
      for (uint32_t a = k + 1; a <= largest; ++a) {
        EXPECT_EQ(fields[a - k - 1], Find_dynaF(a, k)) << "a=" << a << " k=" << k;
      }
    }
    EXPECT_EQ(k, base == 30 ? 31u : base + 10) << Dyna_table_name(base);
  }
  // Small cells against the brute-force minimum as well.
  for (uint32_t k = 2; k <= 4; ++k) {
    const std::vector<int> minima = Brute_force_minima(k);
    for (uint32_t a = k + 1; a <= (1u << k); ++a) {
      EXPECT_EQ(Find_dynaF(a, k), minima[a]) << "a=" << a << " k=" << k;
    }
  }
}
#endif

}  // namespace
}  // namespace qm
