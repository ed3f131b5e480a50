#include "io/plink_bed_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "io/plink_files.h"
#include "io/memory_advice.h"

namespace qm {

namespace {

// Codes of the two alleles for each two-bit call of the .bed: 00 homozygous
// for the .bim's allele 1, 01 missing, 10 heterozygous, 11 homozygous for
// allele 2.
constexpr uint8_t kFirstAllele[4] = {kAllele1, kMissingAllele, kAllele1, kAllele2};
constexpr uint8_t kSecondAllele[4] = {kAllele1, kMissingAllele, kAllele2, kAllele2};

constexpr uint64_t kHeaderBytes = 3;

// The eight cells of the four calls of one .bed byte, 2 bits each: call i
// (bits 2i of the byte) gives its first allele the bits 4i and its second
// the bits 4i + 2.
constexpr std::array<uint16_t, 256> kCellsOfByte = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned cells = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned call = (byte >> (2 * i)) & 3u;
      cells |= static_cast<unsigned>(kFirstAllele[call]) << (4 * i);
      cells |= static_cast<unsigned>(kSecondAllele[call]) << (4 * i + 2);
    }
    table[byte] = static_cast<uint16_t>(cells);
  }
  return table;
}();

}  // namespace

bool Read_plink_bed(const std::string& prefix, const InputSelection& selection,
                    SampleInput& result, std::ostream& err) {
  RecordFilter filter;
  if (!Make_record_filter(selection, filter, err)) return false;
  const std::string bedName = prefix + ".bed";
  const std::string bimName = prefix + ".bim";
  const std::string famName = prefix + ".fam";
  SnpRecords variants;
  std::vector<std::string> ids;
  if (!Read_fam(famName, ids, err) || !Read_bim(bimName, variants, err)) return false;
  std::vector<bool> keep;
  SampleInput input;
  if (!Choose_samples(ids, selection, famName, keep, input, err)) return false;

  errno = 0;
  std::ifstream bed(bedName, std::ios::binary);
  if (!bed) {
    err << "can not open " << bedName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  unsigned char magic[3] = {0, 0, 0};
  bed.read(reinterpret_cast<char*>(magic), 3);
  if (bed.gcount() != 3 || magic[0] != 0x6c || magic[1] != 0x1b) {
    err << bedName << ": not a PLINK .bed file (its first bytes are not 0x6c 0x1b)" << std::endl;
    return false;
  }
  if (magic[2] == 0x00) {
    err << bedName << ": sample-major .bed files are not read; rewrite it SNP-major "
        << "(plink --bfile PREFIX --make-bed --out NEWPREFIX)" << std::endl;
    return false;
  }
  if (magic[2] != 0x01) {
    err << bedName << ": unknown mode byte " << static_cast<int>(magic[2])
        << " (0x01 expected for SNP-major)" << std::endl;
    return false;
  }
  // Each variant takes a whole number of bytes, four samples a byte.
  const uint64_t bytesPerVariant = (ids.size() + 3) / 4;
  std::error_code sizeError;
  const uint64_t length = std::filesystem::file_size(bedName, sizeError);
  if (sizeError) {
    err << "can not read " << bedName << ": " << sizeError.message() << std::endl;
    return false;
  }
  const uint64_t expected = kHeaderBytes + bytesPerVariant * variants.size();
  if (length != expected) {
    const uint64_t body = length - kHeaderBytes;
    err << bedName << ": " << length << " bytes where " << expected << " are expected for the "
        << variants.size() << " variants of " << bimName << " and the " << ids.size()
        << " samples of " << famName;
    if (body % bytesPerVariant != 0) {
      err << " (the file is cut short or damaged)";
    } else {
      err << " (it holds " << body / bytesPerVariant << " variants: " << bimName
          << " does not belong to it)";
    }
    err << std::endl;
    return false;
  }

  input.alleles = AlleleMatrix(2 * static_cast<uint32_t>(input.sampleIds.size()), 0);
  // The .bim tells how many columns may come: room for them all at once, so
  // that the matrix never holds a grown copy beside the old one.
  uint32_t selectedCount = 0;
  for (const SnpRecord& variant : variants) {
    if (!filter.active() || filter.passes(variant.chromosome, variant.position)) ++selectedCount;
  }
  input.alleles.reserveColumns(selectedCount);
  Advise_large_pages(input.alleles.reservedStorage());
  input.snps.reserve(selectedCount);
  input.snpRecordNumbers.reserve(selectedCount);
  std::vector<unsigned char> bytes(bytesPerVariant);
  std::vector<uint8_t> codes;
  bool keepAll = true;
  for (const bool kept : keep) keepAll = keepAll && kept;
  // Room for every byte's 16 bits; the matrix clears the cells of the
  // padding calls past the last sample.
  std::vector<uint64_t> packed(std::max<size_t>(input.alleles.wordsPerColumn(), (bytesPerVariant + 3) / 4));
  uint32_t recordNumber = 0;
  for (size_t v = 0; v < variants.size(); ++v) {
    SnpRecord& variant = variants[v];
    if (filter.active() && !filter.passes(variant.chromosome, variant.position)) continue;
    ++recordNumber;
    SkipReason reason = SkipReason::kIndel;
    if (Allele_pair_skip(variant.allele1, variant.allele2, reason)) {
      Add_skipped(input, recordNumber, variant, reason);
      continue;
    }
    bed.seekg(static_cast<std::streamoff>(kHeaderBytes + bytesPerVariant * v));
    bed.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytesPerVariant));
    if (static_cast<uint64_t>(bed.gcount()) != bytesPerVariant) {
      err << bedName << ": read error at variant " << v + 1 << std::endl;
      return false;
    }
    if (keepAll) {
      // Every sample kept: each byte of four calls becomes the 16 bits of
      // their eight cells, and the column goes in as words.
      std::fill(packed.begin(), packed.end(), 0);
      for (size_t k = 0; k < bytesPerVariant; ++k) {
        packed[k / 4] |= static_cast<uint64_t>(kCellsOfByte[bytes[k]]) << (16 * (k % 4));
      }
      Add_packed_record(input, recordNumber, std::move(variant), packed);
      continue;
    }
    codes.clear();
    for (size_t sample = 0; sample < ids.size(); ++sample) {
      if (!keep[sample]) continue;
      const unsigned call = (bytes[sample / 4] >> (2 * (sample % 4))) & 3u;
      codes.push_back(kFirstAllele[call]);
      codes.push_back(kSecondAllele[call]);
    }
    Add_record(input, recordNumber, std::move(variant), codes);
  }
  if (recordNumber == 0) {
    err << bimName << ": no variant in " << filter.describe() << std::endl;
    return false;
  }
  input.recordsRead = recordNumber;
  input.phased = false;
  result = std::move(input);
  return true;
}

}  // namespace qm
