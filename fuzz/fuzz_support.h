// Helpers of the fuzz targets: a private scratch folder per process and a
// console whose output goes nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qmfuzz {

// A fresh folder of this process below the system's temporary folder,
// created on first use.
const std::string& Scratch_folder();

// Writes the bytes to the file, replacing it.
void Write_bytes(const std::string& path, const uint8_t* data, size_t size);

// An output stream that drops everything written to it.
std::ostream& Null_stream();

// Appends the blank-separated words of text to arguments, as a command line
// would pass them: a NUL ends a word and "/" becomes "_", so that no output
// file leaves the scratch folder. Returns false when there would be more than
// 12 arguments or a word longer than 40 bytes, which keeps each run small.
bool Split_arguments(const std::string& text, std::vector<std::string>& arguments);

// The argv array of the arguments, ended by a null pointer; it points into
// the strings, which must outlive it.
std::vector<char*> Argv_of(std::vector<std::string>& arguments);

}  // namespace qmfuzz
