// A small reader of the PNG files rsvg-convert writes (8-bit RGB or RGBA, not
// interlaced), so that tests can look at the pixels of a rendered picture.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qmtest {

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;        // 3 (RGB) or 4 (RGBA)
  std::vector<uint8_t> pixels;  // rows top to bottom, channels per pixel

  // Red, green and blue at (x, y).
  std::array<int, 3> rgb(uint32_t x, uint32_t y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * channels;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
};

inline uint32_t Be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// False when the file is not a PNG of that kind.
inline bool Read_png(const std::filesystem::path& path, PngImage& image) {
  std::ifstream file(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (data.size() < 8 || data.compare(1, 3, "PNG") != 0) return false;
  std::string compressed;
  size_t at = 8;
  while (at + 8 <= data.size()) {
    const uint32_t length = Be32(data, at);
    const std::string type = data.substr(at + 4, 4);
    if (at + 12 + length > data.size()) return false;
    if (type == "IHDR") {
      image.width = Be32(data, at + 8);
      image.height = Be32(data, at + 12);
      const int depth = uint8_t(data[at + 16]);
      const int colour = uint8_t(data[at + 17]);
      const int interlace = uint8_t(data[at + 20]);
      if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return false;
      image.channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      compressed += data.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (image.channels == 0) return false;
  const size_t stride = static_cast<size_t>(image.width) * image.channels;
  std::vector<uint8_t> raw((stride + 1) * image.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK || rawSize != raw.size()) {
    return false;
  }
  // Undo the per-row filters.
  image.pixels.assign(stride * image.height, 0);
  const size_t bpp = image.channels;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* out = &image.pixels[y * stride];
    const uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int left = i >= bpp ? out[i - bpp] : 0;
      const int above = up ? up[i] : 0;
      const int corner = (up && i >= bpp) ? up[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = above; break;
        case 3: predicted = (left + above) / 2; break;
        case 4: {
          const int p = left + above - corner;
          const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - corner);
          predicted = (pa <= pb && pa <= pc) ? left : (pb <= pc ? above : corner);
          break;
        }
        default: return false;
      }
      out[i] = static_cast<uint8_t>(in[i] + predicted);
    }
  }
  return true;
}

}  // namespace qmtest
