// simulate_data: writes haplotype or genotype data files of any size with real
// block structure, for tests and benchmarks of quillmark.
//
// Every haplotype is a mosaic of a few founder haplotypes. At each block
// boundary a haplotype picks a new founder with a high chance; inside a block
// it switches only rarely, so neighbouring SNPs of a block are in strong LD and
// the LD drops between blocks. A small mutation rate adds rare variants, and
// each cell (each genotype, for genotype files) is missing with the given rate.
//
// The output depends only on the options: the generator is a splitmix64 of the
// seed, and every draw is made with integer arithmetic or exact conversions,
// so the same options give the same file byte for byte on every platform.
//
// Usage:
//   simulate_data --haplotypes 200 --snps 1000 --missing 0.02 --seed 7
//                 --format hap|geno --out FILE
//                 [--founders 8] [--block-min 5] [--block-max 40]
//                 [--within 0.002] [--between 0.6] [--mutation 0.002]
// Result: 0 when the file was written, 1 on a bad option or a failed write.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: a small generator whose output is fixed by its definition.
struct Generator {
  uint64_t state;  // advanced by the golden-ratio increment at each draw

  uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A double in [0, 1) made of the top 53 bits: an exact conversion.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // A whole number in [0, bound), bound >= 1. The remainder's bias is below
  // 2^-32 for every bound used here and, above all, it is deterministic.
  uint64_t Below(uint64_t bound) { return Next() % bound; }
};

struct Options {
  uint64_t haplotypeCount = 0;  // haplotypes to simulate (two per subject for genotypes)
  uint64_t snpCount = 0;        // SNPs per haplotype
  double missingRate = 0.0;     // chance that a cell (a genotype) is missing
  uint64_t seed = 1;            // generator seed
  std::string format;           // "hap" or "geno"
  std::string outPath;          // file to write
  uint64_t founderCount = 8;    // founder haplotypes of the mosaic
  uint64_t blockMin = 5;        // shortest block, in SNPs
  uint64_t blockMax = 40;       // longest block, in SNPs
  double withinRate = 0.002;    // chance per SNP of a founder switch inside a block
  double betweenRate = 0.6;     // chance of a founder switch at a block boundary
  double mutationRate = 0.002;  // chance that a cell differs from its founder
};

bool Parse_count(std::string_view text, uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool Parse_rate(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value >= 0.0 && value <= 1.0;
}

void Usage() {
  std::cerr << "usage: simulate_data --haplotypes N --snps N --missing RATE --seed N "
               "--format hap|geno --out FILE [--founders N] [--block-min N] [--block-max N] "
               "[--within RATE] [--between RATE] [--mutation RATE]"
            << std::endl;
}

// Reads the options; prints what is wrong and returns false on a bad one.
bool Parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "simulate_data: " << name << " needs a value" << std::endl;
      return false;
    }
    const std::string value = argv[++i];
    bool good = true;
    if (name == "--haplotypes") good = Parse_count(value, options.haplotypeCount);
    else if (name == "--snps") good = Parse_count(value, options.snpCount);
    else if (name == "--seed") good = Parse_count(value, options.seed);
    else if (name == "--founders") good = Parse_count(value, options.founderCount);
    else if (name == "--block-min") good = Parse_count(value, options.blockMin);
    else if (name == "--block-max") good = Parse_count(value, options.blockMax);
    else if (name == "--missing") good = Parse_rate(value, options.missingRate);
    else if (name == "--within") good = Parse_rate(value, options.withinRate);
    else if (name == "--between") good = Parse_rate(value, options.betweenRate);
    else if (name == "--mutation") good = Parse_rate(value, options.mutationRate);
    else if (name == "--format") options.format = value;
    else if (name == "--out") options.outPath = value;
    else {
      std::cerr << "simulate_data: unknown option " << name << std::endl;
      return false;
    }
    if (!good) {
      std::cerr << "simulate_data: bad value " << value << " for " << name << std::endl;
      return false;
    }
  }
  const char* problem = nullptr;
  if (options.haplotypeCount == 0) problem = "--haplotypes must be at least 1";
  else if (options.snpCount == 0) problem = "--snps must be at least 1";
  else if (options.format != "hap" && options.format != "geno") problem = "--format is hap or geno";
  else if (options.format == "geno" && options.haplotypeCount % 2 != 0)
    problem = "--haplotypes must be even for genotypes (two per subject)";
  else if (options.outPath.empty()) problem = "--out is needed";
  else if (options.founderCount < 2 || options.founderCount > 1000)
    problem = "--founders must be 2 to 1000";
  else if (options.blockMin == 0 || options.blockMax < options.blockMin)
    problem = "blocks need 1 <= --block-min <= --block-max";
  if (problem != nullptr) {
    std::cerr << "simulate_data: " << problem << std::endl;
    return false;
  }
  return true;
}

// Founder alleles, SNP by SNP: each SNP gets an allele-2 frequency between
// 0.05 and 0.95 among the founders and is made polymorphic among them, so
// that every SNP has both alleles.
std::vector<std::vector<uint8_t>> Make_founders(const Options& options, Generator& random) {
  std::vector<std::vector<uint8_t>> founders(options.founderCount,
                                             std::vector<uint8_t>(options.snpCount, 1));
  for (uint64_t s = 0; s < options.snpCount; ++s) {
    const double frequency = 0.05 + 0.9 * random.Uniform();
    uint64_t allele2Count = 0;
    for (uint64_t f = 0; f < options.founderCount; ++f) {
      if (random.Uniform() < frequency) {
        founders[f][s] = 2;
        ++allele2Count;
      }
    }
    if (allele2Count == 0 || allele2Count == options.founderCount) {
      const uint64_t f = random.Below(options.founderCount);
      founders[f][s] = founders[f][s] == 1 ? 2 : 1;
    }
  }
  return founders;
}

// Whether each SNP starts a block: block lengths drawn between the bounds.
std::vector<bool> Make_block_starts(const Options& options, Generator& random) {
  std::vector<bool> starts(options.snpCount, false);
  const uint64_t spread = options.blockMax - options.blockMin + 1;
  for (uint64_t s = 0; s < options.snpCount;) {
    starts[s] = true;
    const uint64_t length = options.blockMin + random.Below(spread);
    if (length >= options.snpCount - s) break;
    s += length;
  }
  return starts;
}

// A founder drawn with falling weights F, F-1, ..., 1, so that a few
// haplotypes of each block are common and the others rare.
uint64_t Pick_founder(uint64_t founderCount, Generator& random) {
  uint64_t ticket = random.Below(founderCount * (founderCount + 1) / 2);
  for (uint64_t f = 0; f < founderCount; ++f) {
    const uint64_t weight = founderCount - f;
    if (ticket < weight) return f;
    ticket -= weight;
  }
  return founderCount - 1;
}

// One simulated haplotype, alleles 1 and 2 (nothing missing yet).
void Make_haplotype(const Options& options, const std::vector<std::vector<uint8_t>>& founders,
                    const std::vector<bool>& blockStarts, Generator& random,
                    std::vector<uint8_t>& haplotype) {
  haplotype.assign(options.snpCount, 1);
  uint64_t founder = Pick_founder(options.founderCount, random);
  for (uint64_t s = 0; s < options.snpCount; ++s) {
    const double switchRate = blockStarts[s] ? options.betweenRate : options.withinRate;
    if (s > 0 && random.Uniform() < switchRate) founder = Pick_founder(options.founderCount, random);
    uint8_t allele = founders[founder][s];
    if (random.Uniform() < options.mutationRate) allele = allele == 1 ? 2 : 1;
    haplotype[s] = allele;
  }
}

bool Write_haplotypes(const Options& options, const std::vector<std::vector<uint8_t>>& founders,
                      const std::vector<bool>& blockStarts, Generator& random,
                      std::ofstream& file) {
  std::vector<uint8_t> haplotype;
  std::string line;
  for (uint64_t h = 0; h < options.haplotypeCount; ++h) {
    Make_haplotype(options, founders, blockStarts, random, haplotype);
    line.clear();
    for (uint64_t s = 0; s < options.snpCount; ++s) {
      const bool missing = random.Uniform() < options.missingRate;
      line += missing ? '0' : static_cast<char>('0' + haplotype[s]);
    }
    line += '\n';
    file << line;
  }
  file << "//";
  return static_cast<bool>(file);
}

bool Write_genotypes(const Options& options, const std::vector<std::vector<uint8_t>>& founders,
                     const std::vector<bool>& blockStarts, Generator& random,
                     std::ofstream& file) {
  std::string line;
  for (uint64_t s = 0; s < options.snpCount; ++s) {
    if (s > 0) line += '\t';
    line += "snp" + std::to_string(s + 1);
  }
  line += '\n';
  file << line;
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  for (uint64_t subject = 0; subject < options.haplotypeCount / 2; ++subject) {
    Make_haplotype(options, founders, blockStarts, random, first);
    Make_haplotype(options, founders, blockStarts, random, second);
    line = "subject" + std::to_string(subject + 1);
    for (uint64_t s = 0; s < options.snpCount; ++s) {
      // A genotype is missing as a whole: both alleles or neither.
      const bool missing = random.Uniform() < options.missingRate;
      line += '\t';
      line += missing ? '0' : static_cast<char>('0' + first[s]);
      line += ' ';
      line += missing ? '0' : static_cast<char>('0' + second[s]);
    }
    line += '\n';
    file << line;
  }
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse_options(argc, argv, options)) {
    Usage();
    return 1;
  }
  std::ofstream file(options.outPath, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::cerr << "simulate_data: can not open " << options.outPath << " for output" << std::endl;
    return 1;
  }
  Generator random{options.seed};
  const std::vector<bool> blockStarts = Make_block_starts(options, random);
  const std::vector<std::vector<uint8_t>> founders = Make_founders(options, random);
  const bool written = options.format == "hap"
                           ? Write_haplotypes(options, founders, blockStarts, random, file)
                           : Write_genotypes(options, founders, blockStarts, random, file);
  file.close();
  if (!written || !file) {
    std::cerr << "simulate_data: writing " << options.outPath << " failed" << std::endl;
    return 1;
  }
  return 0;
}
