#include "io/genotype_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/format.h"
#include "base/observed_streams.h"
#include "io/text_guard.h"

namespace qm {

namespace {

// Blanks, tabs and line ends separate words and precede allele characters. A
// carriage return is taken as part of the line end that it precedes in CR LF
// files.
bool Is_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What stands for a run of blanks or a word longer than any line may be:
// the stream is left failed (not at its end), and the readers tell it by
// this value.
constexpr int kTooLongRun = -2;

// The next character that is not a separator, or EOF, or kTooLongRun after
// more than kMaxLineBytes blanks and tabs in a row.
int Next_visible(std::istream& in) {
  int c = in.get();
  uint64_t blanks = 0;
  while (c != std::char_traits<char>::eof() && Is_separator(c)) {
    blanks = c == '\n' ? 0 : blanks + 1;
    if (blanks > kMaxLineBytes) return kTooLongRun;
    c = in.get();
  }
  return c;
}

// Reads one word (a run of non-separators). Returns false when no word could
// be read: at the end of the stream, or when the stream has failed; tooLong
// tells when that is because the word or the blanks before it run longer
// than a line may be.
bool Read_word(std::istream& in, std::string& word, bool& tooLong) {
  word.clear();
  tooLong = false;
  const int c = Next_visible(in);
  if (c == kTooLongRun) tooLong = true;
  if (c == std::char_traits<char>::eof() || c == kTooLongRun) return false;
  word.push_back(static_cast<char>(c));
  // Peek so that the separator ending the word stays in the stream.
  for (int next = in.peek(); next != std::char_traits<char>::eof() && !Is_separator(next);
       next = in.peek()) {
    if (word.size() >= kMaxLineBytes) {
      tooLong = true;
      return false;
    }
    word.push_back(static_cast<char>(in.get()));
  }
  return true;
}

bool Read_word(std::istream& in, std::string& word) {
  bool tooLong = false;
  return Read_word(in, word, tooLong);
}

bool Is_letter(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }


}  // namespace

namespace {

// The fields of the first line, as CountFields counts them, up to
// kMaxLineBytes characters; start gets the line's first characters.
// Rewinds the stream. Returns false when the line is longer.
bool Scan_first_line(std::istream& in, uint32_t& fields, std::string& start) {
  fields = 0;
  start.clear();
  bool inField = false;  // the previous character belongs to a field
  bool withinBound = true;
  uint64_t length = 0;
  for (int c = in.get();; c = in.get()) {
    const bool atEnd = c == std::char_traits<char>::eof() || c == '\n';
    if (atEnd || Is_separator(c)) {
      if (inField) ++fields;
      inField = false;
      if (atEnd) break;
    } else {
      inField = true;
    }
    if (start.size() < kSniffBytes) start.push_back(static_cast<char>(c));
    if (++length > kMaxLineBytes) {
      withinBound = false;
      break;
    }
  }
  in.clear();
  in.seekg(0);
  return withinBound;
}

}  // namespace

uint32_t CountFields(std::istream& in) {
  uint32_t fields = 0;
  std::string start;
  Scan_first_line(in, fields, start);
  return fields;
}

bool Count_first_line_fields(std::istream& in, const std::string& fileName, uint32_t& fields,
                             std::ostream& err) {
  std::string start;
  const bool withinBound = Scan_first_line(in, fields, start);
  const std::string lead = fileName.empty() ? "" : fileName + ": ";
  const std::string kind = Variant_file_kind(start);
  if (!kind.empty()) {
    err << lead << Variant_file_refusal(kind, "genotype data file") << std::endl;
    return false;
  }
  if (!withinBound) {
    err << lead << Long_line_refusal(1, "genotype data file") << std::endl;
    return false;
  }
  return true;
}

int CodeAllele(char allele, AlleleTable& table) {
  // The first allele met at a locus decides how the whole file codes it; "0"
  // is missing in both codings and decides nothing.
  if (table.mode == kCodingUnknown) {
    if (allele == '0') return kMissingAllele;
    table.mode = (allele == '0' || allele == '1' || allele == '2') ? kCodingNumeric : kCodingLetters;
  }
  if (table.mode == kCodingNumeric) {
    if (allele == '0') return kMissingAllele;
    if (allele == '1') return kAllele1;
    if (allele == '2') return kAllele2;
    return -1;
  }
  // Lettered locus: only upper-case A, C, G, T are alleles; any other
  // character (N, -, lower case, digits) marks a missing allele. Letters are
  // numbered in the order they are first met; a third one is an error.
  if (!Is_letter(allele)) return kMissingAllele;
  if (allele == table.firstLetter) return kAllele1;
  if (allele == table.secondLetter) return kAllele2;
  if (table.firstLetter == 0) {
    table.firstLetter = allele;
    return kAllele1;
  }
  if (table.secondLetter == 0) {
    table.secondLetter = allele;
    return kAllele2;
  }
  return -1;
}

char DecodeAllele(int code, const AlleleTable& table) {
  if (table.mode == kCodingNumeric) return static_cast<char>('0' + code);
  if (table.mode == kCodingLetters) {
    if (code == kMissingAllele) return ' ';
    return code == kAllele1 ? table.firstLetter : table.secondLetter;
  }
  return code == kMissingAllele ? '0' : '?';
}

bool Read_locus_names(std::istream& in, uint32_t locusCount, std::vector<std::string>& names,
                      StageObserver& observer) {
  ObservedStreams io(observer);
  names.clear();
  names.reserve(locusCount);
  io.out << "\nLocus names read from input file:";
  std::string name;
  for (uint32_t i = 0; i < locusCount; ++i) {
    if (!Read_word(in, name)) {
      io.out << "\n";
      return false;
    }
    io.out << ' ' << name;
    names.push_back(name);
  }
  io.out << "\n";
  return true;
}

SubjectRead ReadSubject(std::istream& in, std::vector<AlleleTable>& tables, SubjectRecord& record,
                        StageObserver& observer) {
  ObservedStreams io(observer);
  bool tooLong = false;
  if (!Read_word(in, record.identifier, tooLong)) {
    if (tooLong) return SubjectRead::kTooLong;
    if (in.eof()) return SubjectRead::kEnd;
    io.err << "Error while reading subject identifier\n";
    return SubjectRead::kBadIdentifier;
  }
  const size_t locusCount = tables.size();
  record.first.assign(locusCount, kMissingAllele);
  record.second.assign(locusCount, kMissingAllele);

  bool dataError = false;
  for (size_t i = 0; i < locusCount; ++i) {
    const int c1 = Next_visible(in);
    const int c2 = c1 == std::char_traits<char>::eof() || c1 == kTooLongRun ? c1 : Next_visible(in);
    if (c2 == kTooLongRun) return SubjectRead::kTooLong;
    if (c2 == std::char_traits<char>::eof()) {
      io.err << "Couldn't read locus " << (i + 1) << "\n";
      return SubjectRead::kFatal;
    }
    const char a1 = static_cast<char>(c1);
    const char a2 = static_cast<char>(c2);
    const int code1 = CodeAllele(a1, tables[i]);
    const int code2 = CodeAllele(a2, tables[i]);
    // A genotype is both alleles typed or both missing; half a genotype is as
    // unusable as a bad character.
    if (code1 < 0 || code2 < 0 || (code1 == kMissingAllele) != (code2 == kMissingAllele)) {
      io.err << "Data error on locus " << (i + 1) << ": " << a1 << '/' << a2 << "\n";
      dataError = true;
    }
    record.first[i] = static_cast<uint8_t>(code1 < 0 ? kMissingAllele : code1);
    record.second[i] = static_cast<uint8_t>(code2 < 0 ? kMissingAllele : code2);
  }
  return dataError ? SubjectRead::kDataError : SubjectRead::kRead;
}

namespace {

// Passes on the transcript and drops the messages: the data errors of the
// subjects past the ones shown.
class MessagesDropped : public StageObserver {
 public:
  explicit MessagesDropped(StageObserver& observer) : observer_(observer) {}
  void transcript(const std::string& text, bool flush) override { observer_.transcript(text, flush); }
  void message(const std::string&) override {}
  void pause() override { observer_.pause(); }

 private:
  StageObserver& observer_;  // told the transcript
};

}  // namespace

bool ReadSubjects(std::istream& in, std::vector<AlleleTable>& tables, StageObserver& observer,
                  const std::function<void(SubjectRecord& record)>& accept, uint32_t& subjects,
                  uint32_t shownErrors) {
  ObservedStreams io(observer);
  subjects = 0;
  SubjectRecord record;
  // Past shownErrors subjects with a data error, their messages go nowhere
  // and are counted instead.
  MessagesDropped quiet(observer);
  ObservedStreams quietIo(quiet);
  uint32_t errorSubjects = 0;  // subjects skipped for a data error
  const auto hidden = [&]() { return errorSubjects >= shownErrors; };
  const auto tellHidden = [&]() {
    if (shownErrors == kEveryDataError || errorSubjects <= shownErrors) return;
    io.err << errorSubjects - shownErrors << " more subjects with a data error are skipped "
           << "without a message\n";
    if (errorSubjects > subjects) {
      io.err << "The file does not look like a genotype data file: more subjects have a data "
             << "error (" << errorSubjects << ") than not (" << subjects << "); such a file "
             << "holds a line of locus names, then for each subject an identifier and two allele "
             << "characters a locus\n";
    }
  };
  for (;;) {
    switch (ReadSubject(in, tables, record, hidden() ? quiet : observer)) {
      case SubjectRead::kRead:
        accept(record);
        ++subjects;
        break;
      case SubjectRead::kDataError:
        (hidden() ? quietIo : io).err << "Skipping this subject(" << record.identifier << ")\n";
        ++errorSubjects;
        break;
      case SubjectRead::kFatal:
        tellHidden();
        io.err << "Exiting on data input error\n" << std::flush;
        return false;
      case SubjectRead::kTooLong:
        tellHidden();
        io.err << "A word or a run of blanks is longer than " << (kMaxLineBytes >> 20)
               << " MiB (no genotype data file holds such a line): the file is no genotype "
               << "data file or never ends\n";
        io.err << "Exiting on data input error\n" << std::flush;
        return false;
      case SubjectRead::kBadIdentifier:
        tellHidden();
        io.out << "End of file assumed after " << subjects << " subjects\n";
        return true;
      case SubjectRead::kEnd:
        tellHidden();
        return true;
    }
  }
}

bool Open_genotype_file(const std::string& fileName, std::ifstream& file,
                        std::vector<std::string>& names, StageObserver& observer) {
  ObservedStreams io(observer);
  std::error_code ec;
  // A folder opens as a stream on some systems but reads nothing; refuse it
  // like a missing file.
  if (!std::filesystem::is_directory(fileName, ec)) file.open(fileName, std::ios::binary);
  if (!file.is_open()) {
    io.err << "Couldn't open input file\n" << std::flush;
    return false;
  }
  uint32_t locusCount = 0;
  if (!Count_first_line_fields(file, fileName, locusCount, io.err)) return false;
  if (!Read_locus_names(file, locusCount, names, observer)) {
    io.err << "Exiting on data input error\n" << std::flush;
    return false;
  }
  return true;
}

bool ReadGenotypeFile(const std::string& fileName, GenotypeData& data, StageObserver& observer) {
  std::ifstream file;
  std::vector<std::string> names;
  if (!Open_genotype_file(fileName, file, names, observer)) return false;
  return Read_genotype_subjects(file, names, data, observer);
}

bool ReadGenotypeStream(std::istream& file, GenotypeData& data, StageObserver& observer,
                        uint32_t shownErrors) {
  ObservedStreams io(observer);
  // The first line is held and its names read from the copy, so that the
  // stream is read once from start to end: a pipe cannot be rewound.
  std::string firstLine;
  for (int c = file.get(); c != std::char_traits<char>::eof() && c != '\n'; c = file.get()) {
    if (firstLine.size() >= kMaxLineBytes) {
      const std::string kind = Variant_file_kind(firstLine.substr(0, kSniffBytes));
      io.err << (kind.empty() ? Long_line_refusal(1, "genotype data file")
                              : Variant_file_refusal(kind, "genotype data file"))
             << std::endl;
      return false;
    }
    firstLine.push_back(static_cast<char>(c));
  }
  std::istringstream line(firstLine);
  uint32_t fieldCount = 0;
  if (!Count_first_line_fields(line, "", fieldCount, io.err)) return false;
  std::vector<std::string> names;
  if (!Read_locus_names(line, fieldCount, names, observer)) {
    io.err << "Exiting on data input error\n" << std::flush;
    return false;
  }
  return Read_genotype_subjects(file, names, data, observer, shownErrors);
}

bool Read_genotype_subjects(std::istream& file, const std::vector<std::string>& names,
                            GenotypeData& data, StageObserver& observer, uint32_t shownErrors) {
  ObservedStreams io(observer);
  const uint32_t locusCount = static_cast<uint32_t>(names.size());

  GenotypeData read;
  read.tables.assign(locusCount, AlleleTable{});
  uint32_t subjects = 0;
  const bool complete = ReadSubjects(file, read.tables, observer, [&](SubjectRecord& record) {
    read.identifiers.push_back(record.identifier);
    read.alleles.appendRow(record.first);
    read.alleles.appendRow(record.second);
  }, subjects, shownErrors);
  if (!complete) return false;
  io.out << Format("Subjects read from data file    : %10u\n", subjects);
  io.out << "Number of SNPs is : " << locusCount << "\n" << std::flush;

  // A file without subjects still has its loci.
  if (subjects == 0) read.alleles = AlleleMatrix(0, locusCount);
  read.snps.reserve(locusCount);
  for (const std::string& name : names) read.snps.push_back(SnpRecord{name, {}, 0, {}, {}});
  data = std::move(read);
  return true;
}

}  // namespace qm
