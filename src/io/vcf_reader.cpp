#include "io/vcf_reader.h"
#include "io/autosome_haploid.h"
#include "io/byte_order_mark.h"
#include "io/memory_advice.h"
#include "io/record_order.h"
#include "io/stream_end.h"
#include "io/vcf_header_fault.h"
#include "io/vcf_line_shape.h"

#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

namespace qm {

namespace {

// True when the header declares the FORMAT field GT.
bool Declares_gt(const bcf_hdr_t* header) {
  const int gtId = bcf_hdr_id2int(header, BCF_DT_ID, "GT");
  return gtId >= 0 && bcf_hdr_idinfo_exists(header, BCF_HL_FMT, gtId);
}

// True when the header declares any FORMAT field.
bool Declares_format(const bcf_hdr_t* header) {
  for (int id = 0; id < header->n[BCF_DT_ID]; ++id) {
    if (bcf_hdr_idinfo_exists(header, BCF_HL_FMT, id)) return true;
  }
  return false;
}


// Owners of the htslib objects of one read, released in any return path.
struct VcfHandles {
  htsFile* file = nullptr;
  bcf_hdr_t* header = nullptr;
  bcf1_t* record = nullptr;
  hts_idx_t* bcfIndex = nullptr;
  tbx_t* tabixIndex = nullptr;
  hts_itr_t* iterator = nullptr;
  kstring_t line = KS_INITIALIZE;
  int32_t* calls = nullptr;
  int callCapacity = 0;
  int savedLogLevel = hts_get_log_level();
  VcfHandles() {
    // Warnings of the library (a contig missing from the header, an index
    // older than its file) are no business of the user; errors still show.
    hts_set_log_level(HTS_LOG_ERROR);
  }
  ~VcfHandles() {
    std::free(calls);
    ks_free(&line);
    if (iterator != nullptr) hts_itr_destroy(iterator);
    if (tabixIndex != nullptr) tbx_destroy(tabixIndex);
    if (bcfIndex != nullptr) hts_idx_destroy(bcfIndex);
    if (record != nullptr) bcf_destroy(record);
    if (header != nullptr) bcf_hdr_destroy(header);
    if (file != nullptr) hts_close(file);
    hts_set_log_level(static_cast<htsLogLevel>(savedLogLevel));
  }
};

// What the calls of one record say about phase, in all and sample by sample.
struct PhaseSeen {
  bool phased = false;    // a call written with '|', or a haploid call
  bool unphased = false;  // a heterozygous call written with '/'
  std::vector<uint8_t> unphasedSample;  // per kept sample: 1 when its call is such a heterozygote
};

// Turns the GT calls of the kept samples into two codes each. Allele index 0
// is code 1, index 1 code 2 (the record is biallelic by now); an index the
// record has no allele for makes the call missing. A haploid call (a male's
// on chromosome X) is one known haplotype: its allele goes in the sample's
// first row, the second row stays missing.
void Code_calls(const int32_t* calls, int ploidy, int alleleCount,
                const std::vector<bool>& keep, std::vector<uint8_t>& codes, PhaseSeen& phase,
                SampleInput& result) {
  codes.clear();
  phase.unphasedSample.clear();
  auto known = [alleleCount](int32_t value) {
    return bcf_gt_is_missing(value) || bcf_gt_allele(value) < alleleCount;
  };
  for (size_t sample = 0; sample < keep.size(); ++sample) {
    if (!keep[sample]) continue;
    const int32_t* call = calls + sample * static_cast<size_t>(ploidy);
    int callAlleles = 0;
    while (callAlleles < ploidy && call[callAlleles] != bcf_int32_vector_end) ++callAlleles;
    uint8_t first = kMissingAllele;
    uint8_t second = kMissingAllele;
    uint8_t unphased = 0;
    if (callAlleles == 1) {
      if (!known(call[0])) {
        ++result.badAlleleCalls;
      } else if (!bcf_gt_is_missing(call[0])) {
        ++result.haploidCalls;
        first = static_cast<uint8_t>(bcf_gt_allele(call[0]) + 1);
        phase.phased = true;
      }
    } else if (callAlleles > 2) {
      ++result.otherPloidyCalls;
    } else if (callAlleles == 2) {
      const bool missing0 = bcf_gt_is_missing(call[0]);
      const bool missing1 = bcf_gt_is_missing(call[1]);
      if (!known(call[0]) || !known(call[1])) {
        ++result.badAlleleCalls;
      } else if (missing0 != missing1) {
        ++result.halfMissingCalls;
      } else if (!missing0) {
        first = static_cast<uint8_t>(bcf_gt_allele(call[0]) + 1);
        second = static_cast<uint8_t>(bcf_gt_allele(call[1]) + 1);
        if (bcf_gt_is_phased(call[1])) {
          phase.phased = true;
        } else if (first != second) {
          phase.unphased = true;
          unphased = 1;
        }
      }
    }
    codes.push_back(first);
    codes.push_back(second);
    phase.unphasedSample.push_back(unphased);
  }
}

// How many records the file's index counts in the stretch that is read: the
// whole file, or the one chromosome of a selection. 0 when that is not known:
// no index, an index without counts, or a selection narrower than one
// chromosome (whose count would overstate it).
uint64_t Indexed_record_count(const std::string& fileName, const htsFormat* format,
                              const bcf_hdr_t* header, const RecordFilter& filter) {
  if (filter.conflicting) return 0;
  if (filter.byRegion && (filter.region.from != 1 ||
                          filter.region.to != std::numeric_limits<int64_t>::max())) {
    return 0;
  }
  hts_idx_t* bcfIndex = nullptr;
  tbx_t* tabixIndex = nullptr;
  const hts_idx_t* index = nullptr;
  int tid = -1;
  if (format->format == bcf) {
    bcfIndex = bcf_index_load3(fileName.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    index = bcfIndex;
    if (index != nullptr && filter.byChromosome) tid = bcf_hdr_name2id(header, filter.chromosome.c_str());
  } else if (format->compression == bgzf) {
    tabixIndex = tbx_index_load3(fileName.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    index = tabixIndex != nullptr ? tabixIndex->idx : nullptr;
    if (index != nullptr && filter.byChromosome) tid = tbx_name2id(tabixIndex, filter.chromosome.c_str());
  }
  uint64_t count = 0;
  if (index != nullptr) {
    const int first = filter.byChromosome ? tid : 0;
    const int last = filter.byChromosome ? tid : hts_idx_nseq(index) - 1;
    for (int t = std::max(first, 0); t <= last; ++t) {
      uint64_t mapped = 0, unmapped = 0;
      if (hts_idx_get_stat(index, t, &mapped, &unmapped) < 0) {
        count = 0;  // some counts missing: the total would be too small
        break;
      }
      count += mapped;
    }
  }
  if (tabixIndex != nullptr) tbx_destroy(tabixIndex);
  if (bcfIndex != nullptr) hts_idx_destroy(bcfIndex);
  return count;
}

// Opens fileName and tells from its first bytes whether it is variant data
// htslib reads. Returns the open stream, at its start, with the format in
// format when it is; else nullptr with a message on err saying the file can
// not be read or is no VCF or BCF and, for a PLINK binary .bed, that --bfile
// reads it. The stream is kept for the read, as a pipe can be read once.
hFILE* Open_variant_file(const std::string& fileName, htsFormat& format, std::ostream& err) {
  errno = 0;
  hFILE* raw = hopen(fileName.c_str(), "r");
  if (raw == nullptr) {
    err << "can not open " << fileName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return nullptr;
  }
  format = htsFormat{};
  const int detected = hts_detect_format(raw, &format);
  char start[3] = {0, 0, 0};
  const ssize_t startLength = hpeek(raw, start, sizeof start);
  if (detected < 0 || startLength < 0) {
    err << "can not read " << fileName << ": " << std::strerror(errno ? errno : EIO) << std::endl;
    hclose_abruptly(raw);
    return nullptr;
  }
  if (format.category == variant_data) return raw;
  hclose_abruptly(raw);
  if (startLength == 0) {
    err << fileName << ": not a VCF or BCF file: the file is empty" << std::endl;
    return nullptr;
  }
  // The magic bytes of a PLINK binary fileset's .bed.
  if (startLength >= 2 && start[0] == 0x6c && start[1] == 0x1b) {
    std::string prefix = fileName;
    if (prefix.size() > 4 && prefix.compare(prefix.size() - 4, 4, ".bed") == 0) {
      prefix.resize(prefix.size() - 4);
    } else {
      prefix = "PREFIX (PREFIX.bed, .bim, .fam)";
    }
    err << fileName << ": not a VCF or BCF file: it is a PLINK binary .bed; read the fileset "
        << "with --bfile " << prefix << std::endl;
    return nullptr;
  }
  if (startLength == 3 && Starts_with_byte_order_mark({start, 3})) {
    err << fileName << ": not a VCF or BCF file as it stands: it starts with a byte-order mark "
        << "(bytes EF BB BF, as some Windows editors save text) before ##fileformat; remove it, "
        << "e.g. sed '1s/^\\xEF\\xBB\\xBF//' " << fileName << " > fixed.vcf" << std::endl;
    return nullptr;
  }
  char* description = hts_format_description(&format);
  err << fileName << ": not a VCF or BCF file (its content reads as "
      << (description != nullptr ? description : "unknown") << ")" << std::endl;
  std::free(description);
  return nullptr;
}

// The index file beside fileName that htslib would take (FILE.tbi, then
// FILE.csi; a BCF's is FILE.csi), or an empty path when there is none.
std::filesystem::path Index_beside(const std::string& fileName, bool isBcf) {
  std::error_code error;
  for (const char* suffix : {".tbi", ".csi"}) {
    if (isBcf && std::string_view(suffix) == ".tbi") continue;
    const std::filesystem::path candidate(fileName + suffix);
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

// Whether an index beside fileName may be used. Returns true when there is
// one and it is not older than the file; false when there is none (nothing
// is said) or it is older (a warning in warnings says it is stale, that the
// file is read through, and how to remake it). The library itself only
// warns of an older index and reads by it, which finds the records of the
// old file's places in the new one. An index written less than a
// second before the file is taken as made with it (a copy of both).
bool Index_is_current(const std::string& fileName, bool isBcf,
                      std::vector<std::string>& warnings) {
  const std::filesystem::path index = Index_beside(fileName, isBcf);
  if (index.empty()) return false;
  std::error_code error;
  const auto indexTime = std::filesystem::last_write_time(index, error);
  if (error) return false;
  const auto dataTime = std::filesystem::last_write_time(fileName, error);
  if (error) return false;
  if (indexTime + std::chrono::seconds(1) >= dataTime) return true;
  warnings.push_back("the index " + index.string() + " is older than " + fileName +
                     ", so stale: the file is read through; remake the index with " +
                     (isBcf ? "bcftools index -f " : "tabix -f -p vcf ") + fileName);
  return false;
}

// The warning that an index beside fileName could not be used (the library
// refused it, or reading by it failed) and the file is read through.
std::string Unusable_index_warning(const std::string& fileName, bool isBcf) {
  const std::filesystem::path index = Index_beside(fileName, isBcf);
  return "the index " + (index.empty() ? std::string("of ") + fileName : index.string()) +
         " can not be used (stale or damaged): the file is read through; remake the index " +
         "with " + (isBcf ? "bcftools index -f " : "tabix -f -p vcf ") + fileName;
}

// Up to 20 names of the file's contigs, comma-separated, "..." after them
// when there are more: those of the header (which also holds the ones the
// records named without a header line), else those of the tabix index.
std::string Contig_names(const bcf_hdr_t* header, tbx_t* tabixIndex) {
  int count = 0;
  const char** names = bcf_hdr_seqnames(header, &count);
  if (count == 0 && tabixIndex != nullptr) {
    std::free(names);
    names = tbx_seqnames(tabixIndex, &count);
  }
  constexpr int kShown = 20;  // enough to see the naming, short enough to read
  std::string text;
  for (int i = 0; i < count && i < kShown; ++i) {
    if (i != 0) text += ", ";
    text += names[i];
  }
  if (count > kShown) text += ", ...";
  std::free(names);
  return text;
}

// Whether the header or the tabix index names the chromosome.
bool Knows_contig(const bcf_hdr_t* header, tbx_t* tabixIndex, const std::string& chromosome) {
  if (bcf_hdr_name2id(header, chromosome.c_str()) >= 0) return true;
  return tabixIndex != nullptr && tbx_name2id(tabixIndex, chromosome.c_str()) >= 0;
}

// The message for a selection whose chromosome no contig of the file has:
// the contigs there are, and the same name with or without "chr" when the
// file has that.
void Say_no_such_contig(const std::string& fileName, const RecordFilter& filter,
                        const bcf_hdr_t* header, tbx_t* tabixIndex, std::ostream& err) {
  const std::string& wanted = filter.chromosome;
  err << fileName << ": no record in " << filter.describe() << ": no contig of the file is named "
      << wanted << " (asked for by " << (filter.byRegion ? "--region" : "--chr") << ")";
  const std::string other =
      wanted.rfind("chr", 0) == 0 ? wanted.substr(3) : "chr" + wanted;
  if (!other.empty() && Knows_contig(header, tabixIndex, other)) {
    err << "; the file names it " << other;
  }
  const std::string names = Contig_names(header, tabixIndex);
  if (names.empty()) {
    err << "; the file has no record" << std::endl;
  } else {
    err << "; its contigs: " << names << std::endl;
  }
}

// How one pass over the records ended.
enum class PassEnd {
  kRead,         // every record of the stretch was read
  kFailed,       // the file is wrong; the message is on err
  kIndexFailed,  // reading by the index failed; the file may still be read through
};

// The codes of a BCF_ERR_* set that only say the header lacked a line the
// record needed (a contig, a tag): the library adds it and reads the record
// in full, as it does for the many files without contig lines.
constexpr int kHeaderLacked = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;

// The message for a record that can not be read (recordsMet its number,
// lastPlace the CHR:POS of the record before it, empty for none): a
// compressed stream cut short or damaged inside a block, or a BGZF file
// without its end-of-file marker, says so, since the record the library
// then sees may be only a piece of one.
void Say_unreadable_record(VcfHandles& h, const std::string& fileName, uint64_t recordsMet,
                           const char* where, const std::string& lastPlace, std::ostream& err,
                           const std::string& columnFault = "") {
  if (Compressed_stream_damaged(h.file) || Lacks_end_marker(h.file)) {
    err << fileName << ": the compressed data are cut short or damaged at record " << recordsMet
        << where;
    if (!lastPlace.empty()) err << " (the last record read whole: " << lastPlace << ")";
    err << "; the file is truncated or corrupt: check it against its source"
        << std::endl;
    return;
  }
  err << fileName << ": malformed record (record " << recordsMet << where << ")";
  if (!columnFault.empty()) err << ", " << columnFault;
  err << std::endl;
}

// What one pass met of the records, for messages.
struct RecordsSeen {
  std::string lastPlace;                 // CHR:POS of the last record met; empty for none
  std::vector<std::string> chromosomes;  // the chromosomes met, in file order
  AutosomeHaploidTally autosomeHaploid;  // haploid calls on chromosomes of two copies
};

// Reads the records of the open file (by the iterator when there is one)
// into input, whose samples and matrix are set up; seen gets what was met. Returns kRead, kFailed with a message on
// err naming the file, or kIndexFailed when the file is read by an index
// and a record cannot be had.
PassEnd Read_records(VcfHandles& h, const std::string& fileName, const RecordFilter& filter,
                     const std::vector<bool>& keep, bool indexed, SampleInput& input,
                     uint32_t& recordNumber, bool& anyPhased, bool& anyUnphased,
                     RecordsSeen& seen, std::ostream& err) {
  std::string& lastPlace = seen.lastPlace;
  const int sampleCount = bcf_hdr_nsamples(h.header);
  const char* where = indexed ? " of the selection" : " of the file";
  h.record = bcf_init();
  std::vector<uint8_t> codes;
  RecordOrder order;
  uint64_t recordsMet = 0;  // records met in the file or the index's stretch, for messages
  std::ostringstream orderMessage;  // not shown: the file is read through after it
  while (true) {
    int status = 0;
    std::string columnFault;  // what is wrong with the sample columns of a text line
    if (!indexed && h.file->format.format == vcf) {
      // A text line is read and parsed in two steps, as the library's own
      // read does, so that its columns are counted before the parse.
      status = hts_getline(h.file, KS_SEP_LINE, &h.file->line);
      if (status >= 0 && Is_blank_vcf_line({h.file->line.s, h.file->line.l})) continue;
      if (status >= 0) {
        columnFault = Sample_column_fault({h.file->line.s, h.file->line.l}, sampleCount);
        if (vcf_parse(&h.file->line, h.header, h.record) < 0) status = -2;
      }
    } else if (!indexed) {
      status = bcf_read(h.file, h.header, h.record);
    } else if (h.bcfIndex != nullptr) {
      status = bcf_itr_next(h.file, h.iterator, h.record);
    } else {
      status = tbx_itr_next(h.file, h.tabixIndex, h.iterator, &h.line);
      if (status >= 0) columnFault = Sample_column_fault({h.line.s, h.line.l}, sampleCount);
      if (status >= 0 && vcf_parse(&h.line, h.header, h.record) < 0) status = -2;
    }
    if (status == -1) {
      // The library may take a stream broken between two records for its end.
      if (!Compressed_stream_damaged(h.file)) break;
      if (indexed) return PassEnd::kIndexFailed;
      Say_unreadable_record(h, fileName, recordsMet + 1, where, lastPlace, err);
      return PassEnd::kFailed;
    }
    ++recordsMet;
    // The library accepts some broken lines (a position that is no number, a
    // line cut short) without an error code; a position below 1 or a count
    // of calls unlike the header's shows them.
    if (status < -1 || (h.record->errcode & ~kHeaderLacked) != 0 || h.record->pos < 0 ||
        static_cast<int>(h.record->n_sample) != sampleCount || !columnFault.empty()) {
      if (indexed) return PassEnd::kIndexFailed;
      if (columnFault.empty() && h.file->format.format == vcf) {
        columnFault = Leading_phase_fault({h.file->line.s, h.file->line.l});
      }
      Say_unreadable_record(h, fileName, recordsMet, where, lastPlace, err, columnFault);
      return PassEnd::kFailed;
    }
    const char* chromosome = bcf_hdr_id2name(h.header, h.record->rid);
    const int64_t pos = h.record->pos + 1;
    // A file out of order can not be indexed, so records out of order met
    // by an index show an index made for another file.
    if (!Take_record_place(order, chromosome, pos, recordsMet, where, fileName,
                           indexed ? orderMessage : err)) {
      return indexed ? PassEnd::kIndexFailed : PassEnd::kFailed;
    }
    lastPlace = std::string(chromosome) + ":" + std::to_string(pos);
    if (seen.chromosomes.empty() || seen.chromosomes.back() != chromosome) {
      seen.chromosomes.emplace_back(chromosome);
    }
    if (filter.active() && !filter.passes(chromosome, pos)) continue;
    bcf_unpack(h.record, BCF_UN_STR);
    ++recordNumber;
    SnpRecord snp;
    snp.name = std::string_view(h.record->d.id) == "." ? "" : h.record->d.id;
    snp.chromosome = chromosome;
    snp.position = pos;
    snp.allele1 = h.record->n_allele > 0 ? h.record->d.allele[0] : ".";
    snp.allele2 = h.record->n_allele > 1 ? h.record->d.allele[1] : ".";
    // The placeholder of any allele not seen (<*> or <NON_REF>, as variant
    // callers write it last) is no allele of the record: REF, one alternate
    // allele and the placeholder are the SNP of the alleles seen, and calls
    // of the placeholder are set missing as calls of an allele it lacks.
    const bool placeholderLast =
        h.record->n_allele > 2 &&
        Is_unseen_allele_placeholder(h.record->d.allele[h.record->n_allele - 1]);
    const int alleleCount = placeholderLast ? h.record->n_allele - 1 : h.record->n_allele;
    bool symbolic = false;
    for (int a = 1; a < alleleCount; ++a) {
      symbolic = symbolic || Is_symbolic_allele(h.record->d.allele[a]);
    }
    SkipReason reason = SkipReason::kIndel;
    if (symbolic || alleleCount > 2) {
      // A skipped record shows every alternate allele in the tables.
      for (int a = 2; a < h.record->n_allele; ++a) {
        snp.allele2 += ',';
        snp.allele2 += h.record->d.allele[a];
      }
      Add_skipped(input, recordNumber, snp,
                  symbolic ? SkipReason::kSymbolic : SkipReason::kMultiallelic);
      continue;
    }
    if (Allele_pair_skip(snp.allele1, snp.allele2, reason)) {
      Add_skipped(input, recordNumber, snp, reason);
      continue;
    }
    // The first of two records of one SNP is used; the second would count
    // its samples twice.
    if (Repeats_kept_record(order, snp)) {
      Add_skipped(input, recordNumber, snp, SkipReason::kDuplicate);
      continue;
    }
    // The library ends the process when asked for calls it could not parse
    // as numbers (a GT value mangled by a stray separator before it), so the
    // field's type is looked at first.
    const bcf_fmt_t* gtField = bcf_get_fmt(h.header, h.record, "GT");
    if (gtField != nullptr && gtField->type != BCF_BT_INT8 && gtField->type != BCF_BT_INT16 &&
        gtField->type != BCF_BT_INT32) {
      err << fileName << ": malformed record (record " << recordsMet << where
          << "): its GT calls can not be read" << std::endl;
      return PassEnd::kFailed;
    }
    const int callCount = bcf_get_genotypes(h.header, h.record, &h.calls, &h.callCapacity);
    if (callCount <= 0 || sampleCount == 0 || callCount % sampleCount != 0) {
      Add_skipped(input, recordNumber, snp, SkipReason::kNoGenotype);
      continue;
    }
    PhaseSeen recordPhase;
    const uint64_t haploidBefore = input.haploidCalls;
    Code_calls(h.calls, callCount / sampleCount, alleleCount, keep, codes, recordPhase, input);
    if (input.haploidCalls != haploidBefore && Holds_two_copies(chromosome)) {
      AutosomeHaploidTally& tally = seen.autosomeHaploid;
      if (tally.records++ == 0) tally.firstPlace = lastPlace;
      tally.calls += input.haploidCalls - haploidBefore;
    }
    if (Add_record(input, recordNumber, std::move(snp), codes)) {
      Note_kept_record(order, input.snps.back());
      anyPhased = anyPhased || recordPhase.phased;
      anyUnphased = anyUnphased || recordPhase.unphased;
      for (size_t k = 0; k < recordPhase.unphasedSample.size(); ++k) {
        if (recordPhase.unphasedSample[k] != 0) input.samplePhased[k] = 0;
      }
    }
  }
  return PassEnd::kRead;
}

// One read of the file from its opening (the stream opened, when not null,
// else the file opened anew): by the index when useIndex and the selection
// lets one be used, else through the whole file. indexTried tells whether an
// index was used. Returns as Read_records, and kFailed with a message when
// the file cannot be opened or its header read.
PassEnd Read_once(const std::string& fileName, hFILE* opened, const InputSelection& selection,
                  const RecordFilter& filter, bool useIndex, bool& indexTried,
                  SampleInput& input, std::vector<std::string>& warnings, std::ostream& err) {
  indexTried = false;
  VcfHandles h;
  errno = 0;
  if (opened == nullptr) {
    h.file = hts_open(fileName.c_str(), "r");
  } else {
    h.file = hts_hopen(opened, fileName.c_str(), "r");
    if (h.file == nullptr) hclose_abruptly(opened);
  }
  if (h.file == nullptr) {
    err << "can not open " << fileName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return PassEnd::kFailed;
  }
  const htsFormat* format = hts_get_format(h.file);
  if (format->category != variant_data) {
    err << fileName << ": not a VCF or BCF file" << std::endl;
    return PassEnd::kFailed;
  }
  h.header = bcf_hdr_read(h.file);
  if (h.header == nullptr) {
    err << fileName << ": can not read the VCF header";
    if (Compressed_stream_damaged(h.file)) {
      err << ": the compressed data are cut short or damaged within it; the file is truncated "
          << "or corrupt: check it against its source";
    } else if (format->format != bcf) {
      const std::string fault = Vcf_header_fault(fileName);
      if (!fault.empty()) err << ": " << fault;
    }
    err << std::endl;
    return PassEnd::kFailed;
  }
  // A text VCF whose header does not declare GT may still carry it in its
  // records (hand-made and converted files often do, and bcftools and PLINK
  // read them), so the declaration every VCF writer gives GT is added. When
  // the header declares other FORMAT fields, the file is refused below if
  // no record has GT. A BCF's records refer to the header's own dictionary,
  // so there the calls can not be read without it.
  bool gtAdded = false;
  if (format->format != bcf && !Declares_gt(h.header)) {
    gtAdded = Declares_format(h.header);
    if (bcf_hdr_append(h.header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">") == 0 &&
        bcf_hdr_sync(h.header) < 0) {
      err << fileName << ": the header's dictionary could not be remade with GT added" << std::endl;
      return PassEnd::kFailed;
    }
  }
  if (!Declares_gt(h.header)) {
    err << fileName << ": the header declares no GT field, so the file holds no genotypes"
        << std::endl;
    return PassEnd::kFailed;
  }
  const int sampleCount = bcf_hdr_nsamples(h.header);
  std::vector<std::string> ids;
  for (int i = 0; i < sampleCount; ++i) ids.emplace_back(h.header->samples[i]);
  std::vector<bool> keep;
  if (!Choose_samples(ids, selection, fileName, keep, input, err)) return PassEnd::kFailed;
  input.alleles = AlleleMatrix(2 * static_cast<uint32_t>(input.sampleIds.size()), 0);
  input.samplePhased.assign(input.sampleIds.size(), 1);

  // With a selection and an index, only the index's stretch is read; the
  // filter below still applies, since an index query also returns records
  // that start before the region and overlap it.
  const bool isBcf = format->format == bcf;
  const bool indexable = isBcf || format->compression == bgzf;
  bool nothingThere = false;
  if (useIndex && indexable && filter.active() && !filter.conflicting) {
    if (isBcf) {
      h.bcfIndex = bcf_index_load3(fileName.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    } else {
      h.tabixIndex = tbx_index_load3(fileName.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    }
    if (h.bcfIndex == nullptr && h.tabixIndex == nullptr) {
      warnings.push_back(Unusable_index_warning(fileName, isBcf));
    }
  }
  if (filter.active() && !filter.conflicting &&
      (h.bcfIndex != nullptr || h.tabixIndex != nullptr)) {
    indexTried = true;
    const int tid = isBcf ? bcf_hdr_name2id(h.header, filter.chromosome.c_str())
                          : tbx_name2id(h.tabixIndex, filter.chromosome.c_str());
    const hts_pos_t begin = filter.byRegion ? filter.region.from - 1 : 0;
    const hts_pos_t end = filter.byRegion && filter.region.to < HTS_POS_MAX
                              ? static_cast<hts_pos_t>(filter.region.to)
                              : HTS_POS_MAX;
    if (tid < 0) {
      nothingThere = true;
    } else {
      h.iterator = isBcf ? bcf_itr_queryi(h.bcfIndex, tid, begin, end)
                         : tbx_itr_queryi(h.tabixIndex, tid, begin, end);
      if (h.iterator == nullptr) nothingThere = true;
    }
  }

  // Room for every record the index counts, so that the matrix and the
  // record list do not grow by doubling; without a count they grow as read.
  const uint64_t indexedCount =
      useIndex ? Indexed_record_count(fileName, format, h.header, filter) : 0;
  if (indexedCount != 0 && indexedCount <= std::numeric_limits<uint32_t>::max()) {
    input.alleles.reserveColumns(static_cast<uint32_t>(indexedCount));
    Advise_large_pages(input.alleles.reservedStorage());
    input.snps.reserve(indexedCount);
    input.snpRecordNumbers.reserve(indexedCount);
  }

  uint32_t recordNumber = 0;
  RecordsSeen seen;
  bool anyPhased = false;
  bool anyUnphased = false;
  if (!nothingThere && !filter.conflicting) {
    // A failure met by the index is not shown: the file is read through next.
    if (indexTried) hts_set_log_level(HTS_LOG_OFF);
    const PassEnd end = Read_records(h, fileName, filter, keep, indexTried, input,
                                     recordNumber, anyPhased, anyUnphased, seen, err);
    if (indexTried) hts_set_log_level(HTS_LOG_ERROR);
    if (end != PassEnd::kRead) return end;
    // A file cut short at a block boundary reads as whole; only the missing
    // end-of-file marker shows it (the library's own warning is not shown).
    const std::string cutShort = Missing_end_marker_warning(
        h.file, fileName, seen.lastPlace.empty() ? std::string("none") : seen.lastPlace);
    if (!cutShort.empty()) warnings.push_back(cutShort);
    const std::string haploid = Autosome_haploid_warning(seen.autosomeHaploid, fileName);
    if (!haploid.empty()) warnings.push_back(haploid);
  }
  if (recordNumber == 0) {
    if (filter.byChromosome && !filter.conflicting &&
        !Knows_contig(h.header, h.tabixIndex, filter.chromosome)) {
      Say_no_such_contig(fileName, filter, h.header, h.tabixIndex, err);
    } else {
      err << fileName << ": no record in " << filter.describe();
      // A header may declare the contig while the records name it otherwise
      // (chr22 against 22): the names the records use show it.
      const bool chromosomeMet = std::find(seen.chromosomes.begin(), seen.chromosomes.end(),
                                           filter.chromosome) != seen.chromosomes.end();
      if (filter.byChromosome && !indexTried && !chromosomeMet && !seen.chromosomes.empty()) {
        constexpr size_t kShown = 20;  // as many as Contig_names shows
        err << ": no record names chromosome " << filter.chromosome << "; the records name ";
        for (size_t i = 0; i < seen.chromosomes.size() && i < kShown; ++i) {
          err << (i == 0 ? "" : ", ") << seen.chromosomes[i];
        }
        if (seen.chromosomes.size() > kShown) err << ", ...";
      }
      err << std::endl;
    }
    return PassEnd::kFailed;
  }
  if (gtAdded && std::all_of(input.skipped.begin(), input.skipped.end(),
                             [](const SkippedRecord& r) { return r.reason == SkipReason::kNoGenotype; }) &&
      input.skipped.size() == recordNumber) {
    err << fileName << ": the header declares no GT field and no record has one, so the file "
        << "holds no genotypes" << std::endl;
    return PassEnd::kFailed;
  }
  input.recordsRead = recordNumber;
  input.phased = anyPhased && !anyUnphased;
  return PassEnd::kRead;
}

}  // namespace

bool Read_vcf(const std::string& fileName, const InputSelection& selection, SampleInput& result,
              std::ostream& err) {
  RecordFilter filter;
  if (!Make_record_filter(selection, filter, err)) return false;
  // Checked here so that the message is ours and names the reason.
  errno = 0;
  if (!std::ifstream(fileName, std::ios::binary)) {
    err << "can not open " << fileName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  htsFormat format{};
  hFILE* opened = Open_variant_file(fileName, format, err);
  if (opened == nullptr) return false;
  std::vector<std::string> warnings;
  const bool isBcf = format.format == bcf;
  // Without a selection the index only tells how many records to make room
  // for, and a stale one is not worth a word.
  std::vector<std::string> unsaid;
  const bool useIndex = Index_is_current(fileName, isBcf, filter.active() ? warnings : unsaid);
  SampleInput input;
  bool indexTried = false;
  PassEnd end =
      Read_once(fileName, opened, selection, filter, useIndex, indexTried, input, warnings, err);
  if (end == PassEnd::kIndexFailed) {
    // An index that does not fit the file (made for an older one) leads the
    // reader astray; reading the whole file needs none.
    warnings.push_back(Unusable_index_warning(fileName, isBcf));
    input = SampleInput();
    end = Read_once(fileName, nullptr, selection, filter, false, indexTried, input, warnings,
                    err);
  }
  if (end != PassEnd::kRead) return false;
  input.warnings = std::move(warnings);
  result = std::move(input);
  return true;
}

}  // namespace qm
