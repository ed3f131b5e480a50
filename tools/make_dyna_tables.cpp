// Writes the four lower-bound table files dyna_table0.txt, dyna_table10.txt,
// dyna_table20.txt and dyna_table30.txt into the folder given as the first
// argument (the current folder when none is given).
//
// Line r of the file for base b holds the values for k = b + r SNPs; field i
// of that line, fields separated by single tabs, the value for a group of
// a = k + 1 + i rows, for every a up to the smaller of 31 and 2^k. Each value
// is the exact least sum of minority counts with which k SNPs tell a rows
// apart. Lines 0 and 1 of the first file (k = 0 and 1) are never read; they
// are written for completeness.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tags/lower_bound.h"

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  constexpr uint32_t kLargestK = 30;
  constexpr uint32_t kLargestGroup = 31;
  for (uint32_t base = 0; base <= kLargestK; base += 10) {
    const std::filesystem::path path = folder / qm::Dyna_table_name(base);
    std::ofstream file(path);
    for (uint32_t k = base; k < base + 10 && k <= kLargestK; ++k) {
      const uint32_t largest = k < 5 ? (1u << k) : kLargestGroup;
      for (uint32_t a = k + 1; a <= largest; ++a) {
        if (a > k + 1) file << '\t';
        file << qm::Dyna_closed_form(a, k);
      }
      file << '\n';
    }
    file.close();
    if (!file) {
      std::cerr << "could not write " << path.string() << std::endl;
      return 1;
    }
  }
  return 0;
}
