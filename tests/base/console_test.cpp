#include "base/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A destination that records every write it receives and the reads made of a
// source, so that a test sees when held output went out.
class Recording : public std::streambuf {
 public:
  std::string text;  // every byte received, in order
  int writes = 0;    // calls that delivered bytes

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      text += traits_type::to_char_type(c);
      ++writes;
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<size_t>(n));
    ++writes;
    return n;
  }
};

TEST(BufferedConsole, ManyFlushedLinesGoOutInFewWritesWithTheSameBytes) {
  Recording screen;
  std::ostream out(&screen);
  std::istringstream in;
  std::ostringstream err;
  std::string expected;
  {
    qm::BufferedConsole io(in, out, err);
    for (int i = 1; i <= 20000; ++i) {
      io.out << "step:" << i << ":" << i + 1 << std::endl;
      expected += "step:" + std::to_string(i) + ":" + std::to_string(i + 1) + "\n";
    }
    io.out << "last line without an end";
    expected += "last line without an end";
  }
  EXPECT_EQ(screen.text, expected);
  // 20,000 flushes; the held bytes go out a buffer or a fifth of a second at
  // a time.
  EXPECT_LT(screen.writes, 200);
}

TEST(BufferedConsole, PromptIsOutBeforeItsAnswerIsRead) {
  // The answer source records what the screen held when it was first read.
  class Answers : public std::streambuf {
   public:
    Answers(const Recording& screen, std::string text) : screen_(screen), text_(std::move(text)) {}
    std::string screenAtFirstRead;
    bool read = false;

   protected:
    int_type underflow() override {
      if (!read) screenAtFirstRead = screen_.text;
      read = true;
      if (pos_ >= text_.size()) return traits_type::eof();
      return traits_type::to_int_type(text_[pos_]);
    }
    int_type uflow() override {
      const int_type c = underflow();
      if (!traits_type::eq_int_type(c, traits_type::eof())) ++pos_;
      return c;
    }

   private:
    const Recording& screen_;
    std::string text_;
    size_t pos_ = 0;
  };
  Recording screen;
  std::ostream out(&screen);
  Answers answers(screen, "  42 x\n");
  std::istream in(&answers);
  std::ostringstream err;
  qm::BufferedConsole io(in, out, err);
  io.out << "Type 1 or 2:";
  int value = 0;
  io.in >> value;
  EXPECT_EQ(value, 42);
  EXPECT_EQ(answers.screenAtFirstRead, "Type 1 or 2:");
  qm::Skip_blank_rest_of_line(io.in);
  char c = 0;
  io.in >> c;
  EXPECT_EQ(c, 'x');
}

TEST(BufferedConsole, ErrorMessagesKeepTheirPlaceAmongTheOutput) {
  // Both streams write to one recording, as a terminal or "2>&1" shows them.
  Recording screen;
  std::ostream out(&screen);
  std::ostream err(&screen);
  std::istringstream in;
  {
    qm::BufferedConsole io(in, out, err);
    io.out << "step:1" << std::endl << "step:2" << std::endl;
    io.err << "can not open x" << std::endl;
    io.out << "step:3" << std::endl;
    io.err << "bad";
    io.out << "end\n";
  }
  EXPECT_EQ(screen.text, "step:1\nstep:2\ncan not open x\nstep:3\nbadend\n");
}

TEST(BufferedConsole, PauseShowsTheMessageBeforeWaiting) {
  Recording screen;
  std::ostream out(&screen);
  std::istringstream in("y");
  std::ostringstream err;
  qm::BufferedConsole io(in, out, err);
  io.waits = false;
  io.out << "press a key";
  io.pause();
  EXPECT_EQ(screen.text, "press a key");
}

}  // namespace
