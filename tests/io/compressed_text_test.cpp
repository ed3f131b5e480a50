#include "io/compressed_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "io/genotype_file.h"
#include "support/test_support.h"

namespace {

TEST(CompressedText, ReadsPlainGzipAndBgzipAlikeAndRewinds) {
  const auto dir = qmtest::Scratch_dir("compressed_text");
  // More than one BGZF block of text, so that blocks are joined.
  std::string text = "a\tb\tc\n";
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i) + " 1 2 1 2\n";
  qmtest::Write_file(dir / "plain.txt", text);
  qmtest::Write_file(dir / "b.txt", text);
  qmtest::Write_file(dir / "g.txt", text);
  ASSERT_EQ(std::system(("bgzip " + (dir / "b.txt").string()).c_str()), 0);
  ASSERT_EQ(std::system(("gzip " + (dir / "g.txt").string()).c_str()), 0);
  for (const char* name : {"plain.txt", "b.txt.gz", "g.txt.gz"}) {
    std::ostringstream err;
    auto stream = qm::Open_text_input((dir / name).string(), err);
    ASSERT_NE(stream, nullptr) << name << err.str();
    // The genotype reader counts the first line's fields, then rewinds.
    EXPECT_EQ(qm::CountFields(*stream), 3u) << name;
    std::ostringstream read;
    read << stream->rdbuf();
    EXPECT_EQ(read.str(), text) << name;
    EXPECT_FALSE(stream->readFailed()) << name;
  }
  std::ostringstream err;
  EXPECT_EQ(qm::Open_text_input((dir / "absent.txt.gz").string(), err), nullptr);
  EXPECT_NE(err.str().find("absent.txt.gz"), std::string::npos);
}

TEST(CompressedText, ReportsACorruptStream) {
  const auto dir = qmtest::Scratch_dir("compressed_corrupt");
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  qmtest::Write_file(dir / "t.txt", text);
  ASSERT_EQ(std::system(("gzip " + (dir / "t.txt").string()).c_str()), 0);
  std::string packed = qmtest::Read_file(dir / "t.txt.gz");
  packed.resize(packed.size() / 2);
  qmtest::Write_file(dir / "t.txt.gz", packed);
  std::ostringstream err;
  auto stream = qm::Open_text_input((dir / "t.txt.gz").string(), err);
  ASSERT_NE(stream, nullptr);
  std::string line;
  while (std::getline(*stream, line)) {
  }
  EXPECT_TRUE(stream->readFailed());
}

}  // namespace
