// Helpers of the fuzz targets: a private scratch folder per process and a
// console whose output goes nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace qmfuzz {

// A fresh folder of this process below the system's temporary folder,
// created on first use.
const std::string& Scratch_folder();

// Writes the bytes to the file, replacing it.
void Write_bytes(const std::string& path, const uint8_t* data, size_t size);

// An output stream that drops everything written to it.
std::ostream& Null_stream();

}  // namespace qmfuzz
