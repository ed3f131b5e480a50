#include "io/vcf_header_fault.h"
#include "io/stream_end.h"

#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace qm {

std::string Vcf_header_fault(const std::string& fileName) {
  htsFile* file = hts_open(fileName.c_str(), "r");
  if (file == nullptr) return "";
  std::string fault;
  kstring_t line = KS_INITIALIZE;
  // The #CHROM line ends the header; a line not starting with '#' means
  // the header is over without it.
  bool chromLine = false;  // the #CHROM line was met
  while (hts_getline(file, KS_SEP_LINE, &line) >= 0) {
    const std::string_view text(line.s, line.l);
    if (text.rfind("##", 0) == 0) continue;
    if (text.rfind("#CHROM", 0) != 0) break;
    chromLine = true;
    if (text.find('\t') == std::string_view::npos && text.find(' ') != std::string_view::npos) {
      fault = "the #CHROM line parts its fields by spaces where a VCF parts them by tabs";
      break;
    }
    std::unordered_map<std::string_view, size_t> columnOf;  // sample -> its first column
    size_t column = 1;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\t', start), text.size());
      std::string_view name = text.substr(start, end - start);
      if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
      // Columns 1 to 9 are the fixed ones; the samples follow.
      if (column >= 10) {
        const auto [at, fresh] = columnOf.emplace(name, column);
        if (!fresh) {
          fault = "sample " + std::string(name) + " is named twice, in columns " +
                  std::to_string(at->second) + " and " + std::to_string(column) +
                  " of the #CHROM line (a VCF names each sample once: rename one, e.g. with " +
                  "bcftools reheader -s)";
          break;
        }
      }
      ++column;
      start = end + 1;
    }
    break;
  }
  // Lines read whole with no #CHROM line among them: the header lacks it.
  if (!chromLine && !Compressed_stream_damaged(file)) {
    fault = "the header has no #CHROM line (the line naming the columns and the samples, "
            "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT and the sample names, parted by tabs) "
            "before the records";
  }
  ks_free(&line);
  hts_close(file);
  return fault;
}

}  // namespace qm
