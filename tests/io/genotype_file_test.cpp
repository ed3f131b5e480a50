#include "io/genotype_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/matrix_fixtures.h"
#include "support/test_support.h"

namespace {

using qm::AlleleTable;

// One allele table fed a sequence of characters: the codes each one gets.
struct CodingCase {
  const char* name;
  std::string characters;
  std::vector<int> codes;
  uint8_t mode;
};

TEST(CodeAllele, CodesAndLocksEachLocus) {
  const std::vector<CodingCase> cases = {
      // 1 first: the locus is numeric for good, so a letter is an error.
      {"numeric lock at 1", "01200A", {0, 1, 2, 0, 0, -1}, qm::kCodingNumeric},
      // 0 is missing in both codings and decides nothing: letters may follow.
      {"0 decides nothing", "000AGA", {0, 0, 0, 1, 2, 1}, qm::kCodingLetters},
      {"only 0 leaves the coding open", "00", {0, 0}, qm::kCodingUnknown},
      // N first: lettered with nothing known; the first real letter is allele 1.
      {"N then letters", "NGAGC", {0, 1, 2, 1, -1}, qm::kCodingLetters},
      // A met first: A G, G A, G G give 1 2, 2 1, 2 2; C is a third letter.
      {"letters in order met", "AGGAGGC", {1, 2, 2, 1, 2, 2, -1}, qm::kCodingLetters},
      // Only upper-case A, C, G, T are letters; everything else is missing.
      {"lower case and others missing", "Aa-?0T", {1, 0, 0, 0, 0, 2}, qm::kCodingLetters},
  };
  for (const CodingCase& c : cases) {
    AlleleTable table;
    std::vector<int> codes;
    for (char allele : c.characters) codes.push_back(qm::CodeAllele(allele, table));
    EXPECT_EQ(codes, c.codes) << c.name;
    EXPECT_EQ(table.mode, c.mode) << c.name;
  }
}

TEST(DecodeAllele, GivesTheInputCharacters) {
  const AlleleTable numeric{qm::kCodingNumeric, 0, 0};
  const AlleleTable letters{qm::kCodingLetters, 'G', 'T'};
  const AlleleTable unseen{};
  EXPECT_EQ(std::string({qm::DecodeAllele(0, numeric), qm::DecodeAllele(1, numeric),
                         qm::DecodeAllele(2, numeric)}),
            "012");
  EXPECT_EQ(std::string({qm::DecodeAllele(0, letters), qm::DecodeAllele(1, letters),
                         qm::DecodeAllele(2, letters)}),
            " GT");
  EXPECT_EQ(qm::DecodeAllele(1, unseen), '?');
  EXPECT_EQ(qm::DecodeAllele(0, unseen), '0');  // a locus that only ever held 0 0
}

TEST(CountFields, CountsTheFirstLineAndRewinds) {
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"a b c\nd e f g h\n", 3},
      {"  a\t\tbb  c  \r\nx\n", 3},
      {"a b", 2},
      {"", 0},
      {"\nx y\n", 0},
  };
  for (const auto& [text, fields] : cases) {
    std::istringstream in(text);
    EXPECT_EQ(qm::CountFields(in), fields) << text;
    std::string all(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(all, text) << "stream not rewound";
  }
}

TEST(ReadSubject, FillsBothAlleleRowsAndReportsTheEnds) {
  std::vector<AlleleTable> tables(2);
  std::ostringstream out, err;
  std::istringstream none;
  qm::Console io(none, out, err);
  qm::ConsoleObserver told{io};

  std::istringstream in("id7 A G\n2 2\n   \n");
  qm::SubjectRecord record;
  ASSERT_EQ(qm::ReadSubject(in, tables, record, told), qm::SubjectRead::kRead);
  EXPECT_EQ(record.identifier, "id7");
  EXPECT_EQ(record.first, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(record.second, (std::vector<uint8_t>{2, 2}));
  // Only blanks left: the end of the data, silently.
  EXPECT_EQ(qm::ReadSubject(in, tables, record, told), qm::SubjectRead::kEnd);
  EXPECT_EQ(err.str(), "");

  // A stream that fails before its end cannot give an identifier.
  std::istringstream broken("id8 1 1 1 1\n");
  broken.setstate(std::ios::failbit);
  EXPECT_EQ(qm::ReadSubject(broken, tables, record, told), qm::SubjectRead::kBadIdentifier);
  EXPECT_EQ(err.str(), "Error while reading subject identifier\n");
}

class ReadGenotypeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = qmtest::Scratch_dir("genotype_file"); }

  // Reads text as a genotype file; out and err collect the console.
  bool Read(const std::string& text) {
    const auto path = dir_ / "input.txt";
    qmtest::Write_file(path, text);
    qm::Console io(in_, out_, err_);
    qm::ConsoleObserver told{io};
    return qm::ReadGenotypeFile(path.string(), data_, told);
  }

  // The allele rows read, as digits.
  std::vector<std::string> Rows() const { return qmtest::Rows_of(data_.alleles); }

  std::filesystem::path dir_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  qm::GenotypeData data_;
};

TEST_F(ReadGenotypeFileTest, CodesLociSkipsBadSubjectsAndIgnoresLayout) {
  const std::string text =
      "L1 L2 L3 L4\r\n"
      "s1 A G 1 1 0 0 N N\n"   // locus 3 numeric by 0 0; locus 4 lettered, missing
      "s2 G A 1 2 1 2 C T\r\n"  // C becomes the first letter of locus 4
      "s3 G G 2 2 A 1 C C\n"   // a letter at the numeric locus 3
      "s4 C A 1 0 1 1 T T\n"   // third letter at locus 1, half genotype at locus 2
      "s5 a a 2 2 0 0 T C\n"   // lower-case a is missing, not A
      "s6\nA\nG 1\n1 00 TT\n"  // one record over four lines
      "s7 AA 11 00 CC s8 GG 22 11 TC\n";  // two records on one line
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(data_.alleles.haplotypeCount(), 12u);
  EXPECT_EQ(data_.alleles.snpCount(), 4u);
  const std::vector<std::string> expected = {
      "1100", "2100",  // s1
      "2111", "1222",  // s2
      "0202", "0201",  // s5 in the rows after s2
      "1102", "2102",  // s6
      "1101", "1101",  // s7
      "2212", "2211",  // s8
  };
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(data_.identifiers, (std::vector<std::string>{"s1", "s2", "s5", "s6", "s7", "s8"}));
  ASSERT_EQ(data_.snps.size(), 4u);
  EXPECT_EQ(data_.snps[3].name, "L4");
  EXPECT_EQ(data_.tables[3].firstLetter, 'C');
  EXPECT_EQ(out_.str(),
            "\nLocus names read from input file: L1 L2 L3 L4\n"
            "Subjects read from data file    :          6\n"
            "Number of SNPs is : 4\n");
  EXPECT_EQ(err_.str(),
            "Data error on locus 3: A/1\n"
            "Skipping this subject(s3)\n"
            "Data error on locus 1: C/A\n"
            "Data error on locus 2: 1/0\n"
            "Skipping this subject(s4)\n");
}

TEST_F(ReadGenotypeFileTest, LettersAfterAFirstMissingGenotypeAreRead) {
  // The first subject is missing at locus 1: every later subject is still read.
  ASSERT_TRUE(Read("L1 L2\ns1 0 0 A A\ns2 C T A G\ns3 T T G G\n"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01", "01", "11", "22", "22", "22"}));
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(data_.tables[0].mode, qm::kCodingLetters);
}

TEST_F(ReadGenotypeFileTest, CutRecordAndMissingFileFail) {
  ASSERT_TRUE(Read("a b\nonly 1 2 2 2\n"));
  EXPECT_FALSE(Read("L1 L2\ns1 1 1 2 2\ns2 1 2 1\n"));
  EXPECT_EQ(err_.str(), "Couldn't read locus 2\nExiting on data input error\n");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"12", "22"}));  // the earlier data stay

  err_.str("");
  qm::Console io(in_, out_, err_);
  qm::ConsoleObserver told{io};
  EXPECT_FALSE(qm::ReadGenotypeFile((dir_ / "absent.txt").string(), data_, told));
  EXPECT_EQ(err_.str(), "Couldn't open input file\n");
}

}  // namespace
