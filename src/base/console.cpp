#include "base/console.h"

#include <algorithm>

namespace qm {

void Console::pause() {
  out.flush();
  if (auto* held = dynamic_cast<HeldOutput*>(out.rdbuf())) held->force();
  if (!waits) return;
  char c = 0;
  if (!(in >> c)) in.clear();
}

void Skip_blank_rest_of_line(std::istream& in) {
  // Blanks before a further answer on the same line are taken too; every
  // reader skips them anyway.
  for (int c = in.peek(); c != std::char_traits<char>::eof(); c = in.peek()) {
    if (c == '\n') {
      in.get();
      return;
    }
    if (c != ' ' && c != '\t' && c != '\r') return;
    in.get();
  }
  in.clear();
}

namespace {
constexpr size_t kHeldBytes = size_t{1} << 16;  // bytes held before a write
constexpr std::chrono::milliseconds kFlushInterval{200};  // least time between timed writes
}  // namespace

HeldOutput::HeldOutput(std::streambuf* destination)
    : destination_(destination), buffer_(kHeldBytes), lastWrite_(std::chrono::steady_clock::now()) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

HeldOutput::~HeldOutput() { force(); }

bool HeldOutput::force() {
  const std::streamsize held = pptr() - pbase();
  bool complete = true;
  if (held > 0 && destination_ != nullptr) {
    complete = destination_->sputn(pbase(), held) == held;
    destination_->pubsync();
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  lastWrite_ = std::chrono::steady_clock::now();
  return complete;
}

HeldOutput::int_type HeldOutput::overflow(int_type c) {
  if (!force()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize HeldOutput::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !force()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize part = std::min(room, n - done);
    traits_type::copy(pptr(), s + done, static_cast<size_t>(part));
    // pbump takes an int: a part never exceeds the buffer's size.
    pbump(static_cast<int>(part));
    done += part;
  }
  return done;
}

int HeldOutput::sync() {
  if (std::chrono::steady_clock::now() - lastWrite_ < kFlushInterval) return 0;
  return force() ? 0 : -1;
}

ReadAfterOutput::int_type ReadAfterOutput::underflow() {
  output_.force();
  return source_->sgetc();
}

ReadAfterOutput::int_type ReadAfterOutput::uflow() {
  output_.force();
  return source_->sbumpc();
}

ReadAfterOutput::int_type ReadAfterOutput::pbackfail(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return source_->sungetc();
  return source_->sputbackc(traits_type::to_char_type(c));
}

std::streamsize ReadAfterOutput::showmanyc() { return source_->in_avail(); }

WriteAfterOutput::int_type WriteAfterOutput::overflow(int_type c) {
  output_.force();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return destination_->sputc(traits_type::to_char_type(c));
}

std::streamsize WriteAfterOutput::xsputn(const char* s, std::streamsize n) {
  output_.force();
  return destination_->sputn(s, n);
}

int WriteAfterOutput::sync() {
  output_.force();
  return destination_->pubsync();
}

BufferedStreams::BufferedStreams(std::istream& in, std::ostream& out, std::ostream& err)
    : heldOut(out.rdbuf()),
      inBuffer(in.rdbuf(), heldOut),
      errBuffer(err.rdbuf(), heldOut),
      bufferedOut(&heldOut),
      bufferedIn(&inBuffer),
      bufferedErr(&errBuffer) {
  // An error message leaves at once, as on an unbuffered error stream.
  bufferedErr.setf(std::ios::unitbuf);
}

BufferedConsole::BufferedConsole(std::istream& in, std::ostream& out, std::ostream& err)
    : BufferedStreams(in, out, err), Console(bufferedIn, bufferedOut, bufferedErr) {}

BufferedConsole::~BufferedConsole() { heldOut.force(); }

}  // namespace qm
