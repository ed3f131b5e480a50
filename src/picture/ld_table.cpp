#include "picture/ld_table.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "base/output_file.h"
#include "base/shared_pieces.h"
#include "io/bgzf_output.h"
#include "picture/six_decimals.h"

namespace qm {

namespace {

// Text is handed to the compressor in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 16;

void Append_value(std::string& line, float value) {
  Append_six_decimals(line, static_cast<double>(value));
}

void Append_snp(std::string& line, const SnpRecord& snp) {
  line += snp.name.empty() ? "." : snp.name;
  line += '\t';
  line += snp.position > 0 ? std::to_string(snp.position) : ".";
}

}  // namespace

const char* Pair_class_name(PairClass pairClass) {
  switch (pairClass) {
    case PairClass::kStrongLd: return "strong";
    case PairClass::kRecombination: return "recombination";
    case PairClass::kNonInformative: return "uninformative";
  }
  return ".";
}

bool Write_ld_table(const std::string& path, const LdTableInput& input, double maxKb,
                    std::ostream& err) {
  if (!input.measure) {
    err << "LD table " << path << ": no pair measure given" << std::endl;
    return false;
  }
  MessageObserver quiet(err);
  OutputFile output(path, quiet);
  BgzfOutput file(output, input.threadCount);
  if (!file.is_open()) return output.commit();  // reports the reason
  bool written = true;
  std::string text = "chrom\tsnp_a\tpos_a\tsnp_b\tpos_b\tdprime\tr2\tclass\n";
  const auto flush = [&]() {
    if (written && !text.empty()) written = file.write(text.data(), text.size());
    text.clear();
  };

  const std::span<const SnpRecord> snps = input.snps;
  const uint32_t n = static_cast<uint32_t>(snps.size());
  const DrawnSpan span = Make_drawn_span(snps, maxKb);
  // The lines of the pairs of first SNPs a .. end - 1, in order.
  const auto lines = [&](uint32_t a, uint32_t end, std::string& out) {
    for (; a < end; ++a) {
      const uint32_t last = Last_drawn_partner(snps, span, a);
      for (uint32_t b = a + 1; b <= last; ++b) {
        const PairLd ld = input.measure(a, b);
        out += snps[a - 1].chromosome.empty() ? "." : snps[a - 1].chromosome;
        out += '\t';
        Append_snp(out, snps[a - 1]);
        out += '\t';
        Append_snp(out, snps[b - 1]);
        out += '\t';
        Append_value(out, ld.dprime);
        out += '\t';
        Append_value(out, ld.r2);
        out += '\t';
        out += input.pairClass ? Pair_class_name(input.pairClass(a, b)) : ".";
        out += '\n';
      }
    }
  };
  if (input.threadCount <= 1) {
    for (uint32_t a = 1; a <= n && written; ++a) {
      lines(a, a + 1, text);
      if (text.size() >= kFlushBytes) flush();
    }
  } else {
    // Rounds of runs of first SNPs, each run's lines made on a thread of
    // its own and then written in order, so that the text is the same as
    // one thread's and a round holds a bounded share of it.
    const uint32_t threads = input.threadCount;
    constexpr uint32_t kSnpsPerRun = 16;
    std::vector<std::string> runs(static_cast<size_t>(threads) * 4);
    for (uint32_t from = 1; from <= n && written;) {
      const uint32_t roundEnd = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t{n} + 1, uint64_t{from} + uint64_t{kSnpsPerRun} * runs.size()));
      const size_t runCount = (roundEnd - from + kSnpsPerRun - 1) / kSnpsPerRun;
      Share_pieces(runCount, threads, [&](size_t run) {
        const uint32_t first = from + static_cast<uint32_t>(run) * kSnpsPerRun;
        runs[run].clear();
        lines(first, std::min(roundEnd, first + kSnpsPerRun), runs[run]);
      });
      for (size_t run = 0; run < runCount; ++run) {
        text += runs[run];
        if (text.size() >= kFlushBytes) flush();
      }
      from = roundEnd;
    }
  }
  flush();
  file.close();
  return output.commit();
}

}  // namespace qm
