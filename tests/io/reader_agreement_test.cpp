// The bundled data set in every format users hold must give what our own
// text files of it hold, and every bad input must fail naming its file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "io/ceph_data.h"
#include "io/plink_bed_reader.h"
#include "io/plink_ped_reader.h"
#include "io/sample_input.h"
#include "io/vcf_reader.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qmtest::kCephDir;

void Run_tool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The genotype letters a reader's result gives for subject k at SNP j.
std::string Letters_of(const qm::SampleInput& input, uint32_t k, uint32_t j) {
  const qm::SnpRecord& snp = input.snps[j];
  const auto letter = [&](uint8_t code) {
    return code == qm::kAllele1 ? snp.allele1 : code == qm::kAllele2 ? snp.allele2 : std::string();
  };
  return qmtest::Genotype_letters(letter(input.alleles.cell(2 * k, j + 1)),
                                  letter(input.alleles.cell(2 * k + 1, j + 1)));
}

TEST(CephReaders, PhasedVcfGivesTheHaplotypeFileAndTheSnpTable) {
  qm::SampleInput input;
  std::ostringstream err;
  ASSERT_TRUE(qm::Read_vcf((kCephDir / "ceph.phased.vcf.gz").string(), {}, input, err))
      << err.str();
  const std::vector<std::string> haplotypes = qmtest::Ceph_haplotypes();
  const std::vector<qmtest::CephSnp> snps = qmtest::Ceph_snps();
  ASSERT_EQ(haplotypes.size(), 180u);
  ASSERT_EQ(snps.size(), 603u);
  EXPECT_TRUE(input.phased);
  EXPECT_EQ(input.sampleIds.size(), 90u);
  EXPECT_EQ(input.recordsRead, 603u);
  EXPECT_TRUE(input.skipped.empty());
  ASSERT_EQ(input.alleles.haplotypeCount(), 180u);
  ASSERT_EQ(input.alleles.snpCount(), 603u);
  for (uint32_t r = 0; r < 180; ++r) {
    std::string row;
    for (uint32_t j = 1; j <= 603; ++j) row += static_cast<char>('0' + input.alleles.cell(r, j));
    EXPECT_EQ(row, haplotypes[r]) << "haplotype " << r;
  }
  for (size_t j = 0; j < snps.size(); ++j) {
    EXPECT_EQ(input.snps[j].name, snps[j].name);
    EXPECT_EQ(input.snps[j].chromosome, snps[j].chromosome);
    EXPECT_EQ(input.snps[j].position, snps[j].position);
    EXPECT_EQ(input.snps[j].allele1, snps[j].allele1);
    EXPECT_EQ(input.snps[j].allele2, snps[j].allele2);
    EXPECT_EQ(input.snpRecordNumbers[j], j + 1);
  }
}

TEST(CephReaders, UnphasedVcfBedAndPedGiveTheGenotypeFile) {
  const qmtest::CephGenotypes expected = qmtest::Ceph_genotypes();
  const std::vector<qmtest::CephSnp> snps = qmtest::Ceph_snps();
  ASSERT_EQ(expected.ids.size(), 90u);
  using Reader = std::function<bool(qm::SampleInput&, std::ostream&)>;
  const std::vector<std::pair<std::string, Reader>> readers = {
      {"vcf", [](qm::SampleInput& in, std::ostream& err) {
         return qm::Read_vcf((kCephDir / "ceph.vcf.gz").string(), {}, in, err);
       }},
      {"bed", [](qm::SampleInput& in, std::ostream& err) {
         return qm::Read_plink_bed((kCephDir / "plink/ceph").string(), {}, in, err);
       }},
      {"ped", [](qm::SampleInput& in, std::ostream& err) {
         return qm::Read_plink_ped((kCephDir / "plink/ceph").string(), {}, in, err);
       }},
  };
  for (const auto& [format, read] : readers) {
    qm::SampleInput input;
    std::ostringstream err;
    ASSERT_TRUE(read(input, err)) << format << ": " << err.str();
    EXPECT_FALSE(input.phased) << format;
    EXPECT_EQ(input.sampleIds, expected.ids) << format;
    ASSERT_EQ(input.snps.size(), snps.size()) << format;
    uint64_t missing = 0;
    for (uint32_t j = 0; j < snps.size(); ++j) {
      EXPECT_EQ(input.snps[j].name, snps[j].name) << format;
      EXPECT_EQ(input.snps[j].position, snps[j].position) << format;
      for (uint32_t k = 0; k < expected.ids.size(); ++k) {
        ASSERT_EQ(Letters_of(input, k, j), expected.letters[k][j])
            << format << " subject " << k << " snp " << j;
        missing += expected.letters[k][j].empty() ? 2 : 0;
      }
    }
    EXPECT_EQ(missing, 2u * 750u) << format;
    EXPECT_EQ(input.missingCells, missing) << format;
  }
}

TEST(CephReaders, RegionThroughTheIndexEqualsReadingThrough) {
  const fs::path dir = qmtest::Scratch_dir("vcf_region");
  // A copy without its index is read through; a BCF copy gets a .csi index.
  fs::copy_file(kCephDir / "ceph.vcf.gz", dir / "plain.vcf.gz");
  Run_tool("bcftools view -Ob -o " + (dir / "ceph.bcf").string() + " " +
      (kCephDir / "ceph.vcf.gz").string() + " && bcftools index " + (dir / "ceph.bcf").string());
  const std::vector<qmtest::CephSnp> snps = qmtest::Ceph_snps();
  // Both ends fall on SNPs, to show they are included.
  const int64_t from = snps[99].position;
  const int64_t to = snps[199].position;
  const std::vector<std::pair<std::string, size_t>> regions = {
      {"22:" + std::to_string(from) + "-" + std::to_string(to), 101},
      {"22:" + std::to_string(from) + "-", 504},
      {"22", 603},
  };
  for (const auto& [region, count] : regions) {
    qm::InputSelection selection;
    selection.region = region;
    std::vector<qm::SampleInput> results(3);
    const std::vector<std::string> files = {(kCephDir / "ceph.vcf.gz").string(),
                                            (dir / "plain.vcf.gz").string(),
                                            (dir / "ceph.bcf").string()};
    for (size_t f = 0; f < files.size(); ++f) {
      std::ostringstream err;
      ASSERT_TRUE(qm::Read_vcf(files[f], selection, results[f], err)) << files[f] << err.str();
      ASSERT_EQ(results[f].snps.size(), count) << files[f] << " " << region;
      EXPECT_EQ(results[f].recordsRead, count);
      EXPECT_EQ(results[f].snps.front().name, snps[603 - count == 0 ? 0 : 99].name);
      EXPECT_TRUE(results[f].alleles == results[0].alleles) << files[f] << " " << region;
    }
  }
  // The chromosome filter alone, through the index and the .bim.
  qm::InputSelection chromosome;
  chromosome.chromosome = "22";
  qm::SampleInput viaVcf, viaBed;
  std::ostringstream err;
  EXPECT_TRUE(qm::Read_vcf((kCephDir / "ceph.vcf.gz").string(), chromosome, viaVcf, err));
  EXPECT_TRUE(qm::Read_plink_bed((kCephDir / "plink/ceph").string(), chromosome, viaBed, err));
  EXPECT_EQ(viaVcf.snps.size(), 603u);
  EXPECT_EQ(viaBed.snps.size(), 603u);
}

TEST(CephReaders, SamplesFileKeepsTheNamedSamplesInInputOrder) {
  const fs::path dir = qmtest::Scratch_dir("samples");
  const qmtest::CephGenotypes all = qmtest::Ceph_genotypes();
  // Listed backwards, with an unknown name and blanks around one name.
  qmtest::Write_file(dir / "keep.txt", all.ids[7] + "\n  " + all.ids[2] + " \n\nNOBODY\n");
  qm::InputSelection selection;
  selection.samplesFile = (dir / "keep.txt").string();
  for (const std::string format : {"vcf", "bed", "ped"}) {
    qm::SampleInput input;
    std::ostringstream err;
    const bool read =
        format == "vcf"
            ? qm::Read_vcf((kCephDir / "ceph.vcf.gz").string(), selection, input, err)
            : format == "bed"
                  ? qm::Read_plink_bed((kCephDir / "plink/ceph").string(), selection, input, err)
                  : qm::Read_plink_ped((kCephDir / "plink/ceph").string(), selection, input, err);
    ASSERT_TRUE(read) << format << err.str();
    EXPECT_EQ(input.sampleIds, (std::vector<std::string>{all.ids[2], all.ids[7]})) << format;
    EXPECT_EQ(input.unknownSamples, std::vector<std::string>{"NOBODY"}) << format;
    ASSERT_EQ(input.alleles.haplotypeCount(), 4u);
    // A SNP that two subjects leave with one allele only is skipped, so
    // compare each used record with its column of the full data.
    for (uint32_t j = 0; j < input.snps.size(); ++j) {
      const uint32_t snp = input.snpRecordNumbers[j] - 1;
      EXPECT_EQ(Letters_of(input, 0, j), all.letters[2][snp]) << format;
      EXPECT_EQ(Letters_of(input, 1, j), all.letters[7][snp]) << format;
    }
    EXPECT_EQ(input.snps.size() + input.skipped.size(), 603u);
    for (const qm::SkippedRecord& skipped : input.skipped) {
      EXPECT_EQ(skipped.reason, qm::SkipReason::kMonomorphic);
    }
  }
}

// A copy of the PLINK binary fileset in dir, the .bed then changed by edit.
std::string Plink_copy(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir / name);
  for (const char* ext : {".bed", ".bim", ".fam"}) {
    fs::copy_file(kCephDir / ("plink/ceph" + std::string(ext)), dir / name / ("ceph" + std::string(ext)));
    fs::permissions(dir / name / ("ceph" + std::string(ext)), fs::perms::owner_write,
                    fs::perm_options::add);
  }
  return (dir / name / "ceph").string();
}

TEST(CephReaders, BadInputFailsNamingTheFile) {
  const fs::path dir = qmtest::Scratch_dir("bad_inputs");
  struct BadCase {
    std::string name;
    std::function<bool(qm::SampleInput&, std::ostream&)> read;
    std::string file;     // the file the message must name
    std::string because;  // words of the reason
  };
  std::vector<BadCase> cases;

  const std::string truncated = Plink_copy(dir, "truncated");
  fs::resize_file(truncated + ".bed", fs::file_size(truncated + ".bed") - 5);
  cases.push_back({"truncated bed",
                   [=](auto& in, auto& err) { return qm::Read_plink_bed(truncated, {}, in, err); },
                   "truncated/ceph.bed", "cut short"});

  const std::string shortBim = Plink_copy(dir, "short_bim");
  {
    std::string bim = qmtest::Read_file(shortBim + ".bim");
    bim.erase(bim.rfind('\n', bim.size() - 2) + 1);
    qmtest::Write_file(shortBim + ".bim", bim);
  }
  cases.push_back({"bim count",
                   [=](auto& in, auto& err) { return qm::Read_plink_bed(shortBim, {}, in, err); },
                   "short_bim/ceph.bim", "603 variants"});

  const std::string sampleMajor = Plink_copy(dir, "sample_major");
  {
    std::string bed = qmtest::Read_file(sampleMajor + ".bed");
    bed[2] = '\0';
    qmtest::Write_file(sampleMajor + ".bed", bed);
  }
  cases.push_back({"sample-major bed",
                   [=](auto& in, auto& err) { return qm::Read_plink_bed(sampleMajor, {}, in, err); },
                   "sample_major/ceph.bed", "sample-major"});

  const std::string noGt = (dir / "no_gt.vcf").string();
  qmtest::Write_file(noGt,
                     "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                     "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                     "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                     "1\t100\trs1\tA\tG\t.\t.\t.\tDP\t7\n");
  cases.push_back({"no GT", [=](auto& in, auto& err) { return qm::Read_vcf(noGt, {}, in, err); },
                   "no_gt.vcf", "GT"});

  const std::string vcf = (kCephDir / "ceph.vcf.gz").string();
  for (const std::string region : {"22:1-100", "7"}) {
    cases.push_back({"empty region " + region,
                     [=](auto& in, auto& err) {
                       qm::InputSelection selection;
                       selection.region = region;
                       return qm::Read_vcf(vcf, selection, in, err);
                     },
                     "ceph.vcf.gz", "no record"});
  }
  cases.push_back({"empty region in bim",
                   [=](auto& in, auto& err) {
                     qm::InputSelection selection;
                     selection.region = "22:1-100";
                     return qm::Read_plink_bed((kCephDir / "plink/ceph").string(), selection, in,
                                               err);
                   },
                   "ceph.bim", "no variant"});

  const std::string nobody = (dir / "nobody.txt").string();
  qmtest::Write_file(nobody, "NOT_THERE\n");
  cases.push_back({"no sample",
                   [=](auto& in, auto& err) {
                     qm::InputSelection selection;
                     selection.samplesFile = nobody;
                     return qm::Read_vcf(vcf, selection, in, err);
                   },
                   "nobody.txt", "names no sample of"});

  const std::string badPed = (dir / "bad").string();
  qmtest::Write_file(badPed + ".map", "1\trs1\t0\t100\n1\trs2\t0\t200\n");
  qmtest::Write_file(badPed + ".ped", "F1 S1 0 0 1 -9 A A C C\nF2 S2 0 0 1 -9 A G C\n");
  cases.push_back({"ped line",
                   [=](auto& in, auto& err) { return qm::Read_plink_ped(badPed, {}, in, err); },
                   "bad.ped line 2", "9 fields"});

  const std::string badBim = Plink_copy(dir, "bad_bim");
  qmtest::Write_file(badBim + ".bim", "22\trs1\t0\tfar\tA\tG\n");
  cases.push_back({"bim position",
                   [=](auto& in, auto& err) { return qm::Read_plink_bed(badBim, {}, in, err); },
                   "bad_bim/ceph.bim line 1", "not a number"});

  const std::string missing = (dir / "absent.vcf.gz").string();
  cases.push_back({"unreadable",
                   [=](auto& in, auto& err) { return qm::Read_vcf(missing, {}, in, err); },
                   "absent.vcf.gz", "can not open"});

  const std::string garbled = (dir / "garbled.vcf").string();
  qmtest::Write_file(garbled,
                     "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                     "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                     "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n"
                     "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\n"
                     "1\tabc\n");
  cases.push_back({"malformed record",
                   [=](auto& in, auto& err) { return qm::Read_vcf(garbled, {}, in, err); },
                   "garbled.vcf", "record 2"});

  for (const BadCase& c : cases) {
    qm::SampleInput input;
    std::ostringstream err;
    EXPECT_FALSE(c.read(input, err)) << c.name;
    EXPECT_NE(err.str().find(c.file), std::string::npos) << c.name << ": " << err.str();
    EXPECT_NE(err.str().find(c.because), std::string::npos) << c.name << ": " << err.str();
  }
}

}  // namespace
