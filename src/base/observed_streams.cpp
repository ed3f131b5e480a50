#include "base/observed_streams.h"

namespace qm {

ObservedStreams::ObservedStreams(StageObserver& observer)
    : observer(observer), outBuffer_(observer), errBuffer_(observer), out(&outBuffer_),
      err(&errBuffer_) {}

ObservedStreams::~ObservedStreams() { errBuffer_.finish(); }

ObservedStreams::TranscriptBuffer::int_type ObservedStreams::TranscriptBuffer::overflow(
    int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  observer_.transcript(std::string(1, traits_type::to_char_type(c)), false);
  return c;
}

std::streamsize ObservedStreams::TranscriptBuffer::xsputn(const char* s, std::streamsize n) {
  if (n > 0) observer_.transcript(std::string(s, static_cast<size_t>(n)), false);
  return n;
}

int ObservedStreams::TranscriptBuffer::sync() {
  observer_.transcript(std::string(), true);
  return 0;
}

void ObservedStreams::MessageBuffer::finish() {
  if (line_.empty()) return;
  observer_.message(line_);
  line_.clear();
}

ObservedStreams::MessageBuffer::int_type ObservedStreams::MessageBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (ch == '\n') {
    observer_.message(line_);
    line_.clear();
  } else {
    line_ += ch;
  }
  return c;
}

std::streamsize ObservedStreams::MessageBuffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize k = 0; k < n; ++k) overflow(traits_type::to_int_type(s[k]));
  return n;
}

}  // namespace qm
