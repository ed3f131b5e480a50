#include "io/plink_chromosome.h"

#include <cctype>

namespace qm {

std::string Plink_chromosome_code(std::string_view name) {
  std::string text;
  for (char c : name) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // PLINK reads a "chr" before the name as no part of it (chr22 is 22).
  if (text.size() > 3 && text.compare(0, 3, "CHR") == 0) text.erase(0, 3);
  if (text == "X") return "23";
  if (text == "Y") return "24";
  if (text == "XY") return "25";
  if (text == "M" || text == "MT") return "26";
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
  }
  return std::string(name);
}

bool Passes_plink_filter(const RecordFilter& filter, std::string_view chromosome,
                         int64_t position) {
  if (!filter.byChromosome || filter.conflicting) return filter.passes(chromosome, position);
  if (Plink_chromosome_code(chromosome) != Plink_chromosome_code(filter.chromosome)) return false;
  return filter.passes(filter.chromosome, position);
}

}  // namespace qm
