#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the simulator with the arguments (output and errors discarded) and
// returns its result code.
int Simulate(const std::string& args) {
#ifdef QM_SIMULATOR
  const std::string command = std::string("'") + QM_SIMULATOR + "' " + args + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  (void)args;
  return -1;
#endif
}

std::vector<std::string> Lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Squared correlation of the allele codes of two SNP columns.
double Rsquare(const std::vector<std::string>& rows, size_t a, size_t b) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (const std::string& row : rows) {
    const double x = row[a] - '0';
    const double y = row[b] - '0';
    sa += x; sb += y; saa += x * x; sbb += y * y; sab += x * y;
  }
  const double n = static_cast<double>(rows.size());
  const double cov = sab / n - (sa / n) * (sb / n);
  const double va = saa / n - (sa / n) * (sa / n);
  const double vb = sbb / n - (sb / n) * (sb / n);
  return va > 0 && vb > 0 ? cov * cov / (va * vb) : 0.0;
}

TEST(SimulateData, SameSeedGivesTheSameHaplotypeFile) {
  const fs::path dir = qmtest::Scratch_dir("simulate_hap");
  const std::string common = " --haplotypes 200 --snps 500 --missing 0.02 --format hap --out ";
  ASSERT_EQ(Simulate("--seed 7" + common + (dir / "a.txt").string()), 0);
  ASSERT_EQ(Simulate("--seed 7" + common + (dir / "b.txt").string()), 0);
  ASSERT_EQ(Simulate("--seed 8" + common + (dir / "c.txt").string()), 0);
  const std::string text = qmtest::Read_file(dir / "a.txt");
  EXPECT_EQ(text, qmtest::Read_file(dir / "b.txt"));
  EXPECT_NE(text, qmtest::Read_file(dir / "c.txt"));

  // 200 lines of 500 digits, then the terminator.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 3), "\n//");
  std::vector<std::string> rows = Lines_of(text);
  ASSERT_EQ(rows.size(), 201u);
  rows.pop_back();
  size_t missing = 0;
  for (const std::string& row : rows) {
    ASSERT_EQ(row.size(), 500u);
    for (char c : row) {
      ASSERT_TRUE(c == '0' || c == '1' || c == '2');
      missing += c == '0';
    }
  }
  // 100000 cells at 2%: 2000 expected, standard deviation about 44.
  EXPECT_GT(missing, 1700u);
  EXPECT_LT(missing, 2300u);
}

TEST(SimulateData, NeighbouringSnpsAreInStrongerLdThanDistantOnes) {
  const fs::path dir = qmtest::Scratch_dir("simulate_ld");
  const fs::path file = dir / "ld.txt";
  ASSERT_EQ(Simulate("--haplotypes 300 --snps 600 --missing 0 --seed 3 --format hap --out " +
                     file.string()),
            0);
  std::vector<std::string> rows = Lines_of(qmtest::Read_file(file));
  rows.pop_back();
  double near = 0, far = 0;
  for (size_t s = 0; s + 300 < 600; ++s) {
    near += Rsquare(rows, s, s + 1);
    far += Rsquare(rows, s, s + 300);
  }
  // Inside a block SNPs follow the same founder; 300 SNPs apart, many block
  // boundaries lie between them and the founders are drawn afresh.
  EXPECT_GT(near, 3 * far);
}

TEST(SimulateData, GenotypeFilePairsHaplotypesIntoSubjects) {
  const fs::path dir = qmtest::Scratch_dir("simulate_geno");
  const std::string common = " --haplotypes 40 --snps 30 --missing 0.1 --format geno --out ";
  ASSERT_EQ(Simulate("--seed 11" + common + (dir / "a.txt").string()), 0);
  ASSERT_EQ(Simulate("--seed 11" + common + (dir / "b.txt").string()), 0);
  const std::string text = qmtest::Read_file(dir / "a.txt");
  EXPECT_EQ(text, qmtest::Read_file(dir / "b.txt"));

  const std::vector<std::string> lines = Lines_of(text);
  ASSERT_EQ(lines.size(), 21u);  // the names, then 20 subjects
  std::istringstream names(lines[0]);
  std::vector<std::string> fields;
  for (std::string name; std::getline(names, name, '\t');) fields.push_back(name);
  ASSERT_EQ(fields.size(), 30u);
  EXPECT_EQ(fields.front(), "snp1");
  size_t missing = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream record(lines[i]);
    std::string field;
    ASSERT_TRUE(std::getline(record, field, '\t'));
    EXPECT_EQ(field, "subject" + std::to_string(i));
    size_t genotypes = 0;
    while (std::getline(record, field, '\t')) {
      ASSERT_EQ(field.size(), 3u) << lines[i];
      ASSERT_EQ(field[1], ' ');
      // Both alleles are present or both are missing.
      if (field == "0 0") ++missing;
      else ASSERT_TRUE((field[0] == '1' || field[0] == '2') && (field[2] == '1' || field[2] == '2'));
      ++genotypes;
    }
    EXPECT_EQ(genotypes, 30u);
  }
  EXPECT_GT(missing, 0u);
}

TEST(SimulateData, BadOptionsAreRefused) {
  const fs::path out = qmtest::Scratch_dir("simulate_bad") / "x.txt";
  const std::string cases[] = {
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format hap",        // no --out
      "--haplotypes 11 --snps 5 --missing 0 --seed 1 --format geno --out",  // odd for subjects
      "--haplotypes 10 --snps 5 --missing 1.5 --seed 1 --format hap --out",
      "--haplotypes 10 --snps 0 --missing 0 --seed 1 --format hap --out",
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format vcf --out",
      "--haplotypes 1x --snps 5 --missing 0 --seed 1 --format hap --out",
      "--colour red --haplotypes 10 --snps 5 --format hap --out",
  };
  for (const std::string& args : cases) {
    const bool hasOut = args.size() >= 5 && args.substr(args.size() - 5) == "--out";
    EXPECT_EQ(Simulate(args + (hasOut ? " " + out.string() : "")), 1) << args;
  }
}

}  // namespace
