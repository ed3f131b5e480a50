#include "io/plink_bed_reader.h"
#include "io/excluded_variants.h"
#include "base/counted.h"
#include "io/unnamed_alleles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/shared_pieces.h"
#include "io/plink_files.h"
#include "io/memory_advice.h"
#include "io/plink_chromosome.h"
#include "io/plink_record_order.h"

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

// The open .bed, closed when it goes out of scope. Threads read it through
// pread, which leaves the file's offset alone, so one descriptor serves all.
class BedFile {
 public:
  explicit BedFile(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~BedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  BedFile(const BedFile&) = delete;
  BedFile& operator=(const BedFile&) = delete;
  bool open() const { return fd_ >= 0; }
  // Reads up to bytes.size() bytes from offset; returns how many came (fewer
  // only at the end of the file or on an error).
  size_t read(uint64_t offset, std::span<unsigned char> bytes) const {
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got,
                                static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  }

 private:
  int fd_;
};

// What the threads share: the file, its layout, the samples kept and the
// matrix whose columns they fill.
struct BedLayout {
  const BedFile& bed;
  const std::string& bedName;
  uint64_t bytesPerVariant;                 // bytes of one variant, four calls a byte
  std::span<const size_t> columnVariants;   // variant (0-based .bim line) of each column
  std::span<const uint32_t> keptSamples;    // .fam indices of the kept samples; empty: all
  size_t chunkBytes;                        // bytes read at once (at least one variant)
  unsigned paddingShift;                    // bits of the samples in a variant's last byte; 8: no padding
};

// The variant (0-based .bim line) of the first column read whose last byte
// has a padding bit set, when any has.
constexpr size_t kNoBadPadding = SIZE_MAX;

// True when the bits past the last sample in a variant's last byte are all
// zero, as a .bed of the .fam's samples writes them: a bit set there is a
// call of a sample the .fam does not list.
bool Padding_is_clear(const BedLayout& layout, const unsigned char* bytes) {
  if (layout.paddingShift >= 8) return true;
  return (bytes[layout.bytesPerVariant - 1] >> layout.paddingShift) == 0;
}

uint64_t Offset_of(const BedLayout& layout, size_t column) {
  return kHeaderBytes + layout.bytesPerVariant * layout.columnVariants[column];
}

// The cells of one variant's calls (bytesPerVariant bytes) written into its
// column's words, sample s (the s-th kept one) at rows 2s and 2s + 1; the
// cells past the last row are left 0.
void Decode_variant(const BedLayout& layout, const unsigned char* bytes, uint32_t rows,
                    std::span<uint64_t> words) {
  if (layout.keptSamples.empty()) {
    // Every sample kept: each byte of four calls becomes the 16 bits of
    // their eight cells, four bytes a word; each word is written once.
    const size_t byteCount = layout.bytesPerVariant;
    const size_t fullWords = std::min(byteCount / 4, words.size());
    for (size_t w = 0; w < fullWords; ++w) {
      const unsigned char* four = bytes + 4 * w;
      words[w] = static_cast<uint64_t>(kCellsOfByte[four[0]]) |
                 static_cast<uint64_t>(kCellsOfByte[four[1]]) << 16 |
                 static_cast<uint64_t>(kCellsOfByte[four[2]]) << 32 |
                 static_cast<uint64_t>(kCellsOfByte[four[3]]) << 48;
    }
    for (size_t w = fullWords; w < words.size(); ++w) {
      uint64_t word = 0;
      for (size_t k = 4 * w; k < std::min(byteCount, 4 * w + 4); ++k) {
        word |= static_cast<uint64_t>(kCellsOfByte[bytes[k]]) << (16 * (k % 4));
      }
      words[w] = word;
    }
    // The padding calls of the last byte are not samples.
    const uint32_t rest = rows % kCellsPerWord;
    if (rest != 0) words[rows / kCellsPerWord] &= (uint64_t{1} << (2u * rest)) - 1u;
    return;
  }
  std::fill(words.begin(), words.end(), 0);
  for (size_t i = 0; i < layout.keptSamples.size(); ++i) {
    const uint32_t sample = layout.keptSamples[i];
    const unsigned call = (bytes[sample / 4] >> (2 * (sample % 4))) & 3u;
    const unsigned cells = kFirstAllele[call] | (kSecondAllele[call] << 2);
    words[i / 16] |= static_cast<uint64_t>(cells) << (4 * (i % 16));
  }
}

// Fills columns first..last-1 of matrix from the .bed and counts each one's
// cells; returns an empty string, or the message of the first read that
// failed. badPadding is lowered to the variant of any column read whose
// padding bits are not clear. Never throws.
std::string Read_columns(const BedLayout& layout, size_t first, size_t last,
                         AlleleMatrix& matrix, std::span<std::array<uint32_t, 4>> counts,
                         size_t& badPadding) {
  try {
    const uint64_t perVariant = layout.bytesPerVariant;
    std::vector<unsigned char> chunk;
    size_t column = first;
    while (column < last) {
      // One read spans the next columns while they fit the chunk; the bytes
      // of variants not used between them come along.
      const uint64_t start = Offset_of(layout, column);
      size_t end = column + 1;
      // Only columns further on in the file join a read (a list put in
      // position order may read the file backwards).
      while (end < last && Offset_of(layout, end) > Offset_of(layout, end - 1) &&
             Offset_of(layout, end) + perVariant - start <= layout.chunkBytes) {
        ++end;
      }
      const uint64_t length = Offset_of(layout, end - 1) + perVariant - start;
      chunk.resize(length);
      const size_t got = layout.bed.read(start, chunk);
      for (size_t c = column; c < end; ++c) {
        const uint64_t at = Offset_of(layout, c) - start;
        if (at + perVariant > got) {
          return layout.bedName + ": read error at variant " +
                 std::to_string(layout.columnVariants[c] + 1);
        }
        if (!Padding_is_clear(layout, chunk.data() + at)) {
          badPadding = std::min(badPadding, layout.columnVariants[c]);
        }
        const uint32_t matrixColumn = static_cast<uint32_t>(c + 1);
        Decode_variant(layout, chunk.data() + at, matrix.haplotypeCount(),
                       matrix.columnWordsToWrite(matrixColumn));
        counts[c] = matrix.codeCounts(matrixColumn);
      }
      column = end;
    }
    return {};
  } catch (const std::exception& error) {
    return layout.bedName + ": " + error.what();
  }
}

// Fills every column on up to `threads` threads: pieces of about one read's
// worth of columns go to whichever thread is free next (a thread slowed down,
// by the system clearing its fresh pages say, leaves more of them to the
// others). Returns the message of the first failing piece's error, or an
// empty string; badPadding is the first variant in the .bim's order whose
// padding bits are set, or kNoBadPadding.
std::string Read_all_columns(const BedLayout& layout, unsigned threads, AlleleMatrix& matrix,
                             std::span<std::array<uint32_t, 4>> counts, size_t& badPadding) {
  const size_t columnCount = layout.columnVariants.size();
  const size_t pieceColumns = static_cast<size_t>(
      std::max<uint64_t>(1, layout.chunkBytes / std::max<uint64_t>(1, layout.bytesPerVariant)));
  const size_t pieceCount = (columnCount + pieceColumns - 1) / pieceColumns;
  std::vector<std::string> errors(pieceCount);
  std::vector<size_t> badPaddings(pieceCount, kNoBadPadding);  // each piece's own, no sharing
  Share_pieces(pieceCount, threads, [&](size_t piece) {
    errors[piece] = Read_columns(layout, piece * pieceColumns,
                                 std::min(columnCount, (piece + 1) * pieceColumns), matrix, counts,
                                 badPaddings[piece]);
  });
  badPadding = kNoBadPadding;
  for (size_t bad : badPaddings) badPadding = std::min(badPadding, bad);
  for (const std::string& error : errors) {
    if (!error.empty()) return error;
  }
  return {};
}

// The variants a .fam's last sample must be homozygous for allele 1 at,
// every one, to be taken for a line too many: fewer say too little (a real
// sample may well be so at a few).
constexpr size_t kPhantomVariants = 20;

// A .fam a line too long puts its last sample in the .bed's padding calls,
// which a .bed writes as zero bits, that is homozygous for allele 1: a
// sample so at every one of many variants is most likely not in the .bed.
// Returns the warning, or an empty string. The last sample is that of the
// matrix's last two rows when it is kept; with a sample count of 4k + 1 a
// line too many would have changed the .bed's length instead.
std::string Phantom_sample_warning(const AlleleMatrix& matrix, const std::vector<std::string>& ids,
                                   const std::vector<bool>& keep, const std::string& famName) {
  if (ids.empty() || ids.size() % 4 == 1 || !keep.back()) return {};
  if (matrix.snpCount() < kPhantomVariants || matrix.haplotypeCount() < 2) return {};
  const uint32_t row = matrix.haplotypeCount() - 2;
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    if (matrix.cell(row, j) != kAllele1 || matrix.cell(row + 1, j) != kAllele1) return {};
  }
  return "the last sample of " + famName + " (" + ids.back() +
         ") is homozygous for allele 1 at all " + std::to_string(matrix.snpCount()) +
         " variants read, as the zero padding of a .bed reads: if " + famName +
         " has a line too many, that sample is not in the .bed";
}

}  // namespace

bool Read_plink_bed(const std::string& prefix, const InputSelection& selection,
                    SampleInput& result, std::ostream& err, unsigned threads,
                    size_t chunkBytes) {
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

  // The variants are read by their place in the file, on several threads
  // at once: a pipe or a device has no places to read from. (Asked before
  // the open, which would wait for a pipe's writer.)
  std::error_code kindError;
  if (std::filesystem::exists(bedName, kindError) &&
      !std::filesystem::is_regular_file(bedName, kindError)) {
    err << bedName << ": not a regular file (a pipe, a device or a folder); the .bed is read "
        << "by position and must be a file on disk" << std::endl;
    return false;
  }
  errno = 0;
  const BedFile bed(bedName);
  if (!bed.open()) {
    err << "can not open " << bedName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  unsigned char magic[3] = {0, 0, 0};
  const size_t magicRead = bed.read(0, magic);
  if (magicRead == 0) {
    err << bedName << ": not a PLINK .bed file: the file is empty" << std::endl;
    return false;
  }
  if (magicRead != 3 || magic[0] != 0x6c || magic[1] != 0x1b) {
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
        << Counted(variants.size(), "variant", "variants") << " of " << bimName << " and the "
        << Counted(ids.size(), "sample", "samples") << " of " << famName;
    if (body % bytesPerVariant != 0) {
      err << " (the file is cut short or damaged)";
    } else {
      err << " (it holds " << body / bytesPerVariant << " variants: " << bimName
          << " does not belong to it)";
    }
    err << std::endl;
    return false;
  }

  // The .bim alone decides which variants are read: those in the selection
  // whose alleles make a SNP become columns, the others are skipped. Each
  // selected variant keeps its place, for the skipped list's order.
  std::vector<size_t> selected;            // variant of each record in the selection
  std::vector<SkipReason> skipReasons;     // skipReasons[k]: why record k + 1 is not read
  std::vector<uint8_t> isColumn;           // isColumn[k]: record k + 1 is read as a column
  for (size_t v = 0; v < variants.size(); ++v) {
    const SnpRecord& variant = variants[v];
    if (filter.active() && !Passes_plink_filter(filter, variant.chromosome, variant.position)) continue;
    SkipReason reason = SkipReason::kIndel;
    const bool excluded = variant.position < 0;
    if (excluded) reason = SkipReason::kExcluded;
    const bool skip = excluded || (Allele_pair_skip(variant.allele1, variant.allele2, reason) &&
                                   !Unnamed_allele_snp(variant.allele1, variant.allele2));
    selected.push_back(v);
    skipReasons.push_back(reason);
    isColumn.push_back(skip ? 0 : 1);
  }
  if (selected.empty()) {
    err << bimName << ": no variant in " << filter.describe() << std::endl;
    Print_chromosomes(variants, bimName, filter, err);
    return false;
  }
  // A variant listed twice is read once, the first time; the records are
  // then taken in position order when the .bim is not in it.
  std::vector<size_t> order;  // the records (0-based, in the selection) in the run's order
  {
    bool sorted = false;
    order = Plink_record_order(variants, selected, sorted);
    if (sorted) input.reorderedList = bimName;
    const std::vector<uint8_t> duplicate =
        Mark_duplicate_records(variants, selected, order, isColumn);
    for (size_t k = 0; k < selected.size(); ++k) {
      if (duplicate[k] == 0) continue;
      isColumn[k] = 0;
      skipReasons[k] = SkipReason::kDuplicate;
    }
  }
  std::vector<size_t> columnVariants;      // variant of each column, in the run's order
  for (size_t k : order) {
    if (isColumn[k] != 0) columnVariants.push_back(selected[k]);
  }

  input.alleles = AlleleMatrix(2 * static_cast<uint32_t>(input.sampleIds.size()), 0);
  // Room for every column at once, so that the matrix never holds a grown
  // copy beside the old one; the columns' storage is left for the threads
  // that write it to touch first.
  input.alleles.reserveColumns(static_cast<uint32_t>(columnVariants.size()));
  Advise_large_pages(input.alleles.reservedStorage());
  input.alleles.addUnwrittenColumns(static_cast<uint32_t>(columnVariants.size()));
  std::vector<uint32_t> keptSamples;
  if (std::find(keep.begin(), keep.end(), false) != keep.end()) {
    for (size_t sample = 0; sample < keep.size(); ++sample) {
      if (keep[sample]) keptSamples.push_back(static_cast<uint32_t>(sample));
    }
  }
  std::vector<std::array<uint32_t, 4>> counts(columnVariants.size());
  const unsigned paddingShift = ids.size() % 4 == 0 ? 8u : 2u * static_cast<unsigned>(ids.size() % 4);
  const BedLayout layout{bed, bedName, bytesPerVariant, columnVariants, keptSamples,
                         std::max<size_t>(chunkBytes, 1), paddingShift};
  size_t badPadding = kNoBadPadding;
  const std::string readError =
      Read_all_columns(layout, std::max(threads, 1u), input.alleles, counts, badPadding);
  if (!readError.empty()) {
    err << readError << std::endl;
    return false;
  }
  if (badPadding != kNoBadPadding) {
    const SnpRecord& variant = variants[badPadding];
    err << bedName << ": variant " << badPadding + 1;
    if (!variant.name.empty()) err << " (" << variant.name << ")";
    err << " has calls past the " << Counted(ids.size(), "sample", "samples") << " of " << famName
        << " (the padding bits of its last byte are set): the .fam lacks a line or belongs "
        << "to another .bed" << std::endl;
    return false;
  }

  const std::string phantom = Phantom_sample_warning(input.alleles, ids, keep, famName);
  if (!phantom.empty()) input.warnings.push_back(phantom);

  // In the run's order: a column without both alleles among the kept calls
  // says nothing of linkage; it is reported rather than left to the
  // frequency filter so that the user sees it came in that way. The records
  // used move to the front of the .bim's list, which becomes the SNP list: a
  // record only moves towards the front, past records already handled.
  input.snpRecordNumbers.reserve(columnVariants.size());
  std::vector<uint32_t> keptColumns;
  keptColumns.reserve(columnVariants.size());
  // With the records out of their .bim order the list is built anew.
  const bool reordered = !input.reorderedList.empty();
  SnpRecords reorderedSnps;
  uint32_t column = 0;
  size_t used = 0;
  UnnamedAlleleTally unnamed;
  for (size_t k : order) {
    const uint32_t recordNumber = static_cast<uint32_t>(k + 1);
    SnpRecord& variant = variants[selected[k]];
    if (isColumn[k] == 0) {
      Add_skipped(input, recordNumber, variant, skipReasons[k]);
      continue;
    }
    const std::array<uint32_t, 4>& columnCounts = counts[column++];
    if (columnCounts[kAllele1] == 0 || columnCounts[kAllele2] == 0) {
      Add_skipped(input, recordNumber, variant, SkipReason::kMonomorphic);
      continue;
    }
    keptColumns.push_back(column);
    if (Unnamed_allele_snp(variant.allele1, variant.allele2)) Note_unnamed_allele(unnamed, variant);
    input.missingCells += columnCounts[kMissingAllele];
    if (reordered) {
      reorderedSnps.push_back(std::move(variant));
    } else if (selected[k] != used) {
      variants[used] = std::move(variant);
    }
    ++used;
    input.snpRecordNumbers.push_back(recordNumber);
  }
  if (reordered) {
    variants = std::move(reorderedSnps);
    Put_skipped_in_record_order(input);
  }
  const std::string unnamedWarning = Unnamed_allele_warning(unnamed, bimName);
  if (!unnamedWarning.empty()) input.warnings.push_back(unnamedWarning);
  const std::string excludedWarning = Excluded_variant_warning(input.skipped, bimName);
  if (!excludedWarning.empty()) input.warnings.push_back(excludedWarning);
  variants.resize(used);
  // A region that keeps a small part of the .bim leaves no room held for
  // the rest through the run.
  if (2 * used < variants.capacity()) variants.shrink_to_fit();
  input.snps = std::move(variants);
  if (keptColumns.size() < columnVariants.size()) input.alleles.keepColumnsInPlace(keptColumns);
  input.recordsRead = static_cast<uint32_t>(selected.size());
  input.phased = false;
  result = std::move(input);
  return true;
}

}  // namespace qm
