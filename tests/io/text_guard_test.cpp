// The text readers refuse what is no data file of theirs with a message that
// says what it is: a VCF or BCF, a line without end; a file of many bad
// subjects shows the first few messages in the long face.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "base/console.h"
#include "io/genotype_file.h"
#include "io/haplotype_file.h"
#include "io/text_guard.h"
#include "support/test_support.h"

namespace {

// A text of a given start followed by one character for ever; it can be
// rewound to its start, as the genotype reader needs.
class EndlessText : public std::streambuf {
 public:
  EndlessText(std::string start, char fill) : start_(std::move(start)), fill_(fill) { Rewind(); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    fills_.assign(1 << 16, fill_);
    setg(fills_.data(), fills_.data(), fills_.data() + fills_.size());
    return traits_type::to_int_type(*gptr());
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    if (position != pos_type(0)) return pos_type(off_type(-1));
    Rewind();
    return position;
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override {
    if (direction == std::ios_base::beg) return seekpos(pos_type(offset), which);
    return pos_type(off_type(-1));
  }

 private:
  void Rewind() { setg(start_.data(), start_.data(), start_.data() + start_.size()); }
  std::string start_;
  char fill_;
  std::string fills_;
};

struct Outcome {
  bool read = false;
  std::string err;
};

Outcome Read_genotypes(std::istream& in, uint32_t shownErrors = qm::kEveryDataError) {
  std::istringstream none;
  std::ostringstream out, err;
  qm::Console io(none, out, err);
  qm::ConsoleObserver told{io};
  qm::GenotypeData data;
  Outcome outcome;
  outcome.read = qm::ReadGenotypeStream(in, data, told, shownErrors);
  outcome.err = err.str();
  return outcome;
}

Outcome Read_haplotypes(std::istream& in) {
  std::istringstream none;
  std::ostringstream out, err;
  qm::Console io(none, out, err);
  qm::ConsoleObserver told{io};
  qm::AlleleMatrix matrix;
  qm::SnpRecords snps;
  Outcome outcome;
  outcome.read = qm::ReadHaplotypeStream(in, "in.txt", matrix, snps, told);
  outcome.err = err.str();
  return outcome;
}

size_t Count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A VCF or BCF given to either reader is named as such and --vcf suggested;
// a text that merely mentions VCF is read as before.
TEST(TextGuard, VariantFilesAreToldForWhatTheyAre) {
  const std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO"
      "\tFORMAT\tS1\n1\t10\trs1\tA\tG\t.\tPASS\t.\tGT\t0|1\n";
  const std::string bcf = std::string("BCF\x02\x02", 5) + std::string(40, '\0');
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // in the genotype and the haplotype reader's message
  };
  const std::vector<Case> cases = {
      {"vcf", vcf, "this is a VCF file (it starts with ##fileformat=VCF), not a"},
      {"bcf", bcf, "this is a BCF file (it starts with BCF and version 2), not a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream genotypes(c.text);
    const Outcome g = Read_genotypes(genotypes);
    EXPECT_FALSE(g.read);
    EXPECT_NE(g.err.find(c.expected + " genotype data file; read it with quillmark --vcf"),
              std::string::npos) << g.err;
    EXPECT_EQ(g.err.find("Data error"), std::string::npos) << g.err;
    std::istringstream haplotypes(c.text);
    const Outcome h = Read_haplotypes(haplotypes);
    EXPECT_FALSE(h.read);
    EXPECT_NE(h.err.find("in.txt: " + c.expected + " haplotype data file"), std::string::npos)
        << h.err;
  }
  std::istringstream mention("VCF rs2\nS1 A G 1 2\n");
  EXPECT_TRUE(Read_genotypes(mention).read);
}

// A line without end (an endless first line, an endless identifier or run of
// blanks after a good first line) ends the read with a failure once it is
// longer than kMaxLineBytes, rather than being read for ever.
TEST(TextGuard, EndlessLinesAreRefused) {
  struct Case {
    std::string name;
    std::string start;
    char fill;
    std::string genotypeMessage;  // "" when only the haplotype reader is fed
  };
  const std::vector<Case> cases = {
      {"zero bytes", "", '\0', "line 1 is longer than 256 MiB"},
      {"an endless identifier", "rs1 rs2\nS1 A G 1 2\nS", 'x', "A word or a run of blanks is longer"},
      {"endless blanks", "rs1 rs2\nS1 A G 1 2\nS2", ' ', "A word or a run of blanks is longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessText text(c.start, c.fill);
    std::istream in(&text);
    const Outcome g = Read_genotypes(in);
    EXPECT_FALSE(g.read);
    EXPECT_NE(g.err.find(c.genotypeMessage), std::string::npos) << g.err;
  }
  EndlessText text("0101\n01", '1');
  std::istream in(&text);
  const Outcome h = Read_haplotypes(in);
  EXPECT_FALSE(h.read);
  EXPECT_NE(h.err.find("in.txt: line 2 is longer than 256 MiB"), std::string::npos) << h.err;
}

// Past the shown count the messages of subjects with a data error are only
// counted, and a file of more bad subjects than good is said to be no
// genotype data file; with every error shown (the prompting face) each
// subject has its messages as before.
TEST(TextGuard, DataErrorsPastTheFirstFewAreCounted) {
  std::string text = "rs1 rs2\n";
  for (int i = 1; i <= 6; ++i) text += "B" + std::to_string(i) + " A X 1 2\n";
  text += "G1 A G 1 2\nG2 G G 2 2\n";
  std::istringstream limited(text);
  const Outcome few = Read_genotypes(limited, 2);
  EXPECT_TRUE(few.read);
  EXPECT_EQ(Count_of(few.err, "Data error on locus 1: A/X"), 2u) << few.err;
  EXPECT_EQ(Count_of(few.err, "Skipping this subject"), 2u) << few.err;
  EXPECT_NE(few.err.find("4 more subjects with a data error are skipped without a message"),
            std::string::npos) << few.err;
  EXPECT_NE(few.err.find("does not look like a genotype data file: more subjects have a data "
                         "error (6) than not (2)"),
            std::string::npos) << few.err;
  std::istringstream every(text);
  const Outcome all = Read_genotypes(every);
  EXPECT_EQ(Count_of(all.err, "Skipping this subject"), 6u) << all.err;
  EXPECT_EQ(all.err.find("more subjects"), std::string::npos) << all.err;
  EXPECT_EQ(all.err.find("does not look like"), std::string::npos) << all.err;
}

}  // namespace
