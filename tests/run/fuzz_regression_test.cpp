// Inputs found by fuzzing, fed again to the reader or to a whole run
// in-process, with the outcome the reading rules give.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io/haplotype_file.h"
#include "io/vcf_reader.h"
#include "run/driver.h"
#include "support/test_support.h"

namespace qm {
namespace {

using qmtest::Scratch_dir;
using qmtest::Write_file;

// Runs the program in-process on the file with the arguments after -I.
int Run_on(const std::string& path, std::vector<std::string> args, std::string& out) {
  args.insert(args.begin(), {"quillmark", "-I" + path});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::istringstream in;
  std::ostringstream outText, err;
  Console io(in, outText, err);
  const int code = Run_quillmark(static_cast<int>(argv.size()), argv.data(), io);
  out = outText.str();
  return code;
}

// A first data line ended by "//" instead of a line end is not a haplotype,
// yet its alleles set the SNP count: the file has 4 SNPs and no haplotype,
// and the run must stop at the filter without touching a row.
TEST(FuzzRegression, SnpsWithoutAHaplotypeStopAtTheFilter) {
  const auto dir = Scratch_dir("fuzz_slashes");
  const std::string path = (dir / "slashes.txt").string();
  Write_file(path, "1 2 3 0//1 1\n");

  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  AlleleMatrix read;
  SnpRecords snps;
  ASSERT_TRUE(ReadHaplotypeFile(path, read, snps, told));
  EXPECT_EQ(read.haplotypeCount(), 0u);
  EXPECT_EQ(read.snpCount(), 4u);

  for (const char* definition : {"-D1", "-D2", "-D3", "-D4"}) {
    SCOPED_TRACE(definition);
    std::string runOut;
    EXPECT_EQ(Run_on(path, {"-T2", definition, "-H1", "-S1", "-M0.05", "-F1", "-W1"}, runOut), 2);
    EXPECT_NE(runOut.find("wrong in Filter_MINOR!\nno SNP has more MINOR frequency than "
                          "MINOR_THRED!\n"),
              std::string::npos)
        << runOut;
  }
}

// A GT index past a biallelic record's alleles ("2|0" with one ALT, or an
// index large enough to wrap a byte) was coded 3 or 0: a code the matrix
// must not hold, or a call silently missing. The call is set missing and
// counted, the other calls read as usual.
TEST(FuzzRegression, GtIndexBeyondTheAllelesIsSetMissingAndCounted) {
  const auto dir = Scratch_dir("fuzz_gt_index");
  const std::string head =
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n"
      "1\t10\trs1\tA\tG\t.\tPASS\t.\tGT\t0|1\t1|1\t0|0\n";
  for (const std::string call : {"2|0", "0|255"}) {
    SCOPED_TRACE(call);
    const std::string path = (dir / "gt.vcf").string();
    Write_file(path, head + "1\t60\trs7\tC\tG\t.\tPASS\t.\tGT\t" + call + "\t0|1\t1|1\n");
    SampleInput input;
    std::ostringstream err;
    ASSERT_TRUE(Read_vcf(path, {}, input, err)) << err.str();
    ASSERT_EQ(input.alleles.snpCount(), 2u);
    EXPECT_EQ(input.badAlleleCalls, 1u);
    std::string cells;
    for (uint32_t r = 0; r < input.alleles.haplotypeCount(); ++r) {
      cells += static_cast<char>('0' + input.alleles.cell(r, 2));
    }
    EXPECT_EQ(cells, "001222");
  }
}

}  // namespace
}  // namespace qm
