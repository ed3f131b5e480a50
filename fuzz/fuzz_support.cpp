/*
 * Gives a fuzz run a folder to write in, a stream that swallows output, and an argument list cut
 * from raw bytes. Argv_of points into the strings Split_arguments appends to, so the list must be
 * complete before Argv_of is called.
 */
#include "fuzz_support.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <streambuf>
#include <unistd.h>

namespace qmfuzz {

namespace {

// A stream buffer that accepts and drops every character.
class NullBuffer : public std::streambuf {
 protected:
  // Returning eof would mark the stream as failed, so an eof argument is turned into another
  // value.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

const std::string& Scratch_folder() {
  static const std::string folder = [] {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("quillmark_fuzz_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder of this name may remain from an earlier process.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

void Write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::ostream& Null_stream() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

bool Split_arguments(const std::string& text, std::vector<std::string>& arguments) {
  constexpr size_t kMaxArguments = 12;
  constexpr size_t kMaxArgumentLength = 40;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The program name already in the list counts too: after it, a twelfth word passes at size 12
    // and a thirteenth is refused at size 13.
    if (arguments.size() > kMaxArguments || word.size() > kMaxArgumentLength) return false;
    word = word.substr(0, word.find('\0'));
    std::replace(word.begin(), word.end(), '/', '_');
    arguments.push_back(word);
  }
  return true;
}

std::vector<char*> Argv_of(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace qmfuzz
