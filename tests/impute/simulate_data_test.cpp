#include <gtest/gtest.h>

#include <algorithm>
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

// The fields of a tab-separated line.
std::vector<std::string> Fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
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

// The same options give a one-chromosome VCF with the genotype file's data:
// allele 1 is REF (0) and allele 2 ALT (1), a missing genotype is missing as a
// whole, and the truth file's two haplotypes of a subject make its genotype.
// Phased, the VCF's haplotypes are the truth itself; unphased, every genotype
// shows its alleles in order, so the phase can not be read off.
TEST(SimulateData, VcfHoldsTheGenotypeFileDataAndTheTruthItsHaplotypes) {
  const fs::path dir = qmtest::Scratch_dir("simulate_vcf");
  const std::string common = "--haplotypes 30 --snps 40 --missing 0.05 --seed 5 ";
  ASSERT_EQ(Simulate(common + "--format geno --out " + (dir / "g.txt").string() + " --truth " +
                     (dir / "g.truth").string()), 0);
  ASSERT_EQ(Simulate(common + "--format vcf --phased --out " + (dir / "p.vcf").string() +
                     " --truth " + (dir / "p.truth").string()), 0);
  ASSERT_EQ(Simulate(common + "--format vcf --out " + (dir / "u.vcf").string()), 0);
  const std::string truthText = qmtest::Read_file(dir / "g.truth");
  EXPECT_EQ(truthText, qmtest::Read_file(dir / "p.truth"));
  std::vector<std::string> truth = Lines_of(truthText);
  ASSERT_EQ(truth.size(), 31u);
  EXPECT_EQ(truth.back(), "//");
  truth.pop_back();

  const std::vector<std::string> geno = Lines_of(qmtest::Read_file(dir / "g.txt"));
  for (const char* name : {"p.vcf", "u.vcf"}) {
    const bool phased = std::string(name) == "p.vcf";
    std::vector<std::string> records;
    for (const std::string& line : Lines_of(qmtest::Read_file(dir / name))) {
      if (line.empty() || line[0] != '#') {
        records.push_back(line);
      } else if (line.rfind("#CHROM", 0) == 0) {
        EXPECT_EQ(Fields_of(line).size(), 9u + 15u);
      }
    }
    ASSERT_EQ(records.size(), 40u) << name;
    size_t heterozygous = 0;
    for (size_t s = 0; s < records.size(); ++s) {
      const std::vector<std::string> fields = Fields_of(records[s]);
      ASSERT_EQ(fields.size(), 9u + 15u);
      EXPECT_EQ(fields[0], "1");
      EXPECT_EQ(fields[1], std::to_string(1000 * (s + 1)));
      EXPECT_EQ(fields[2], "rs" + std::to_string(s + 1));
      EXPECT_TRUE(fields[3].size() == 1 && fields[4].size() == 1 && fields[3] != fields[4]);
      for (size_t subject = 0; subject < 15; ++subject) {
        const std::string& gt = fields[9 + subject];
        const std::string genotype = Fields_of(geno[subject + 1])[s + 1];  // "a b"
        ASSERT_EQ(gt.size(), 3u);
        EXPECT_EQ(gt[1], phased ? '|' : '/');
        if (genotype == "0 0") {
          EXPECT_EQ(gt[0], '.');
          EXPECT_EQ(gt[2], '.');
          continue;
        }
        const char first = truth[2 * subject][s], second = truth[2 * subject + 1][s];
        EXPECT_EQ(genotype, (std::string{first, ' ', second}));
        std::string expected = {static_cast<char>(first - 1), '|', static_cast<char>(second - 1)};
        if (!phased) expected = {std::min(expected[0], expected[2]), '/',
                                 std::max(expected[0], expected[2])};
        EXPECT_EQ(gt, expected);
        heterozygous += first != second;
      }
    }
    EXPECT_GT(heterozygous, 40u) << name;
  }
}

// Several chromosomes: named 1..K, each of --snps SNPs 1 kb apart, names
// unique over the genome; the chromosomes differ from each other; the truth
// holds every SNP of the genome in file order.
TEST(SimulateData, VcfOfSeveralChromosomes) {
  const fs::path dir = qmtest::Scratch_dir("simulate_vcf_chromosomes");
  ASSERT_EQ(Simulate("--haplotypes 20 --snps 25 --missing 0 --seed 9 --format vcf --phased "
                     "--chromosomes 3 --out " + (dir / "g.vcf").string() + " --truth " +
                     (dir / "g.truth").string()), 0);
  std::vector<std::string> records;
  for (const std::string& line : Lines_of(qmtest::Read_file(dir / "g.vcf")))
    if (line[0] != '#') records.push_back(line);
  ASSERT_EQ(records.size(), 75u);
  std::vector<std::string> truth = Lines_of(qmtest::Read_file(dir / "g.truth"));
  truth.pop_back();
  ASSERT_EQ(truth.size(), 20u);
  std::vector<std::string> genotypesOf(3);
  for (size_t r = 0; r < records.size(); ++r) {
    const std::vector<std::string> fields = Fields_of(records[r]);
    EXPECT_EQ(fields[0], std::to_string(r / 25 + 1));
    EXPECT_EQ(fields[1], std::to_string(1000 * (r % 25 + 1)));
    EXPECT_EQ(fields[2], "rs" + std::to_string(r + 1));
    ASSERT_EQ(truth[0].size(), 75u);
    EXPECT_EQ(fields[9][0], truth[0][r] - 1);
    for (size_t f = 9; f < fields.size(); ++f) genotypesOf[r / 25] += fields[f];
  }
  EXPECT_NE(genotypesOf[0], genotypesOf[1]);
  EXPECT_NE(genotypesOf[1], genotypesOf[2]);
}

// The PLINK fileset holds the VCF's genotypes. Checked by decoding the .bed by
// hand and, where PLINK 1.9 is installed, by PLINK's own reading of it.
TEST(SimulateData, BedFilesetHoldsTheVcfGenotypes) {
  const fs::path dir = qmtest::Scratch_dir("simulate_bed");
  // 18 subjects: the last byte of a SNP is partly filled.
  const std::string common = "--haplotypes 36 --snps 30 --missing 0.05 --seed 4 --chromosomes 2 ";
  ASSERT_EQ(Simulate(common + "--format vcf --out " + (dir / "g.vcf").string()), 0);
  ASSERT_EQ(Simulate(common + "--format bed --out " + (dir / "g").string()), 0);
  std::vector<std::vector<std::string>> vcf;
  for (const std::string& line : Lines_of(qmtest::Read_file(dir / "g.vcf")))
    if (line[0] != '#') vcf.push_back(Fields_of(line));
  ASSERT_EQ(vcf.size(), 60u);

  const std::vector<std::string> bim = Lines_of(qmtest::Read_file(dir / "g.bim"));
  const std::vector<std::string> fam = Lines_of(qmtest::Read_file(dir / "g.fam"));
  const std::string bed = qmtest::Read_file(dir / "g.bed");
  ASSERT_EQ(bim.size(), 60u);
  ASSERT_EQ(fam.size(), 18u);
  EXPECT_EQ(fam[17], "subject18\tsubject18\t0\t0\t0\t-9");
  ASSERT_EQ(bed.size(), 3u + 60u * 5u);
  EXPECT_EQ(bed.substr(0, 3), std::string("\x6c\x1b\x01"));
  // Genotype codes of the .bed for a VCF genotype with REF = the 5th column.
  const std::string codeOf[4] = {"0/0", "./.", "0/1", "1/1"};
  for (size_t s = 0; s < 60; ++s) {
    const std::vector<std::string> b = Fields_of(bim[s]);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ((std::vector<std::string>{b[0], b[1], b[3], b[4], b[5]}),
              (std::vector<std::string>{vcf[s][0], vcf[s][2], vcf[s][1], vcf[s][3], vcf[s][4]}));
    for (size_t subject = 0; subject < 18; ++subject) {
      const unsigned byte = static_cast<unsigned char>(bed[3 + s * 5 + subject / 4]);
      EXPECT_EQ(codeOf[(byte >> (2 * (subject % 4))) & 3u], vcf[s][9 + subject]);
    }
  }

  if (std::system("command -v plink1.9 >/dev/null 2>&1") != 0) return;
  const std::string command = "cd '" + dir.string() +
                              "' && plink1.9 --bfile g --recode A-transpose --out plink "
                              ">/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // One line per SNP: CHR SNP (C)M POS COUNTED ALT, then the count of the
  // COUNTED allele per subject (NA when missing).
  const std::vector<std::string> traw = Lines_of(qmtest::Read_file(dir / "plink.traw"));
  ASSERT_EQ(traw.size(), 61u);
  for (size_t s = 0; s < 60; ++s) {
    const std::vector<std::string> fields = Fields_of(traw[s + 1]);
    ASSERT_EQ(fields.size(), 6u + 18u);
    EXPECT_EQ(fields[1], vcf[s][2]);
    for (size_t subject = 0; subject < 18; ++subject) {
      const std::string& gt = vcf[s][9 + subject];
      const std::string expected =
          gt == "./." ? "NA"
                      : std::to_string((fields[4] == vcf[s][3]) ? ('1' - gt[0]) + ('1' - gt[2])
                                                                 : (gt[0] - '0') + (gt[2] - '0'));
      EXPECT_EQ(fields[6 + subject], expected) << vcf[s][2] << " subject" << subject + 1;
    }
  }
}

// The truth of a haplotype file is the file before cells were set missing.
TEST(SimulateData, TruthOfAHaplotypeFileFillsItsMissingCells) {
  const fs::path dir = qmtest::Scratch_dir("simulate_hap_truth");
  ASSERT_EQ(Simulate("--haplotypes 20 --snps 50 --missing 0.1 --seed 2 --format hap --out " +
                     (dir / "h.txt").string() + " --truth " + (dir / "t.txt").string()), 0);
  const std::vector<std::string> hap = Lines_of(qmtest::Read_file(dir / "h.txt"));
  const std::vector<std::string> truth = Lines_of(qmtest::Read_file(dir / "t.txt"));
  ASSERT_EQ(hap.size(), truth.size());
  size_t missing = 0;
  for (size_t h = 0; h + 1 < hap.size(); ++h) {
    ASSERT_EQ(hap[h].size(), truth[h].size());
    for (size_t s = 0; s < hap[h].size(); ++s) {
      EXPECT_NE(truth[h][s], '0');
      if (hap[h][s] == '0') ++missing;
      else EXPECT_EQ(hap[h][s], truth[h][s]);
    }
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
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format txt --out",
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format hap --chromosomes 2 --out",
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format vcf --chromosomes 0 --out",
      "--haplotypes 10 --snps 5 --missing 0 --seed 1 --format bed --phased --out",
      "--haplotypes 11 --snps 5 --missing 0 --seed 1 --format vcf --out",
      "--haplotypes 1x --snps 5 --missing 0 --seed 1 --format hap --out",
      "--colour red --haplotypes 10 --snps 5 --format hap --out",
  };
  for (const std::string& args : cases) {
    const bool hasOut = args.size() >= 5 && args.substr(args.size() - 5) == "--out";
    EXPECT_EQ(Simulate(args + (hasOut ? " " + out.string() : "")), 1) << args;
  }
}

}  // namespace
