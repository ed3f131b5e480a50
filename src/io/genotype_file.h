// The genotype data file: a first line of locus names, then one record per
// subject, an identifier and two allele characters per locus. Alleles are
// coded per locus, either as the digits 0 (missing), 1 and 2, or as up to two
// of the letters A, C, G and T in the order they are first met.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "model/genotype_data.h"
#include "base/stage_observer.h"

namespace qm {

// What reading one subject record gave.
enum class SubjectRead : int {
  kEnd = 0,            // end of the file where an identifier should begin
  kRead = 1,           // record read without error
  kDataError = 2,      // record read, some locus had a data error: skip the subject
  kFatal = 3,          // the file ended inside the record, or memory ran out
  kBadIdentifier = 4,  // the identifier could not be read for another reason
  kTooLong = 5,        // a word or a run of blanks longer than kMaxLineBytes: no data file
};

// How many subjects with a data error have their messages shown when every
// one is: the prompting face shows them all.
inline constexpr uint32_t kEveryDataError = UINT32_MAX;

// Number of fields on the first line: a field is counted at each blank, tab,
// carriage return or line end (the end of the stream counts as one) that
// follows another character. Rewinds the stream to its start afterwards.
uint32_t CountFields(std::istream& in);

// Counts the fields of the first line as CountFields does and rewinds the
// stream. Returns false, after a message on err (led by "fileName: " when a
// name is given), when the line is longer than kMaxLineBytes or the text
// starts as a VCF or a BCF does.
bool Count_first_line_fields(std::istream& in, const std::string& fileName, uint32_t& fields,
                             std::ostream& err);

// Code of one allele character at a locus: 0 missing, 1 or 2, or -1 for an
// error (a non-digit at a numeric locus, a third distinct letter). Fixes the
// table's mode on the first character that is not "0" and records letters as
// they come: "0" is the missing code in both codings and decides nothing.
int CodeAllele(char allele, AlleleTable& table);

// The character that stands for a code at a locus: "0" + code when numeric;
// a blank for 0, the first letter for 1 and the second letter otherwise when
// lettered; "0" for 0 and "?" otherwise at a locus that never saw an allele.
char DecodeAllele(int code, const AlleleTable& table);

// Reads locusCount blank-separated names from the stream into names, printing
// "\nLocus names read from input file:", " name" for each and a line end on
// io.out. Returns false when the stream ends before all names were read.
bool Read_locus_names(std::istream& in, uint32_t locusCount, std::vector<std::string>& names,
                      StageObserver& observer);

// One subject as read: its identifier and its two allele rows, unphased,
// coded 0 (missing), 1 or 2 per locus.
struct SubjectRecord {
  std::string identifier;      // identifier text as written
  std::vector<uint8_t> first;  // first allele of every locus
  std::vector<uint8_t> second; // second allele of every locus
};

// Reads one subject record: an identifier, then two allele characters for
// each of the tables.size() loci (blanks, tabs and line ends before each are
// skipped). For kRead and kDataError the record holds the identifier and both
// allele rows. Data errors ("Data error on locus %d: %c/%c"), an unreadable
// locus ("Couldn't read locus %d") and an unreadable identifier are reported
// on io.err.
SubjectRead ReadSubject(std::istream& in, std::vector<AlleleTable>& tables, SubjectRecord& record,
                        StageObserver& observer);

// Reads subject records with ReadSubject until the data end, handing each
// accepted subject to accept. A subject with a data error is skipped with
// "Skipping this subject(...)"; an unreadable identifier ends the data with
// "End of file assumed after ... subjects". Returns false after "Exiting on
// data input error" when a record cannot be read; subjects counts the
// accepted ones. Past shownErrors subjects with a data error the messages of
// the others are only counted; their number is then given, and the file is
// said to be no genotype data file when they outnumber the accepted
// subjects.
bool ReadSubjects(std::istream& in, std::vector<AlleleTable>& tables, StageObserver& observer,
                  const std::function<void(SubjectRecord& record)>& accept, uint32_t& subjects,
                  uint32_t shownErrors = kEveryDataError);

// Opens a genotype file and reads its line of locus names (printed as
// Read_locus_names does). Returns false, after "Couldn't open input file" or
// "Exiting on data input error" on io.err, when that fails, or after the
// message of Count_first_line_fields.
bool Open_genotype_file(const std::string& fileName, std::ifstream& file,
                        std::vector<std::string>& names, StageObserver& observer);

// Reads a genotype file: the subjects' identifiers, their two unphased rows
// each (rows 2k and 2k+1), the coding of every locus and one record per
// locus named by the first line. Subjects with a data error are skipped.
// Progress goes to io.out. Returns false, with data untouched, when the file
// cannot be opened ("Couldn't open input file") or a record is cut off
// ("Exiting on data input error").
bool ReadGenotypeFile(const std::string& fileName, GenotypeData& data, StageObserver& observer);

// The same from an open stream that can be rewound to its start (plain or
// decompressed text); shownErrors as for ReadSubjects.
bool ReadGenotypeStream(std::istream& in, GenotypeData& data, StageObserver& observer,
                        uint32_t shownErrors = kEveryDataError);

// The subject records after the line of locus names, as ReadGenotypeFile
// reads them.
bool Read_genotype_subjects(std::istream& in, const std::vector<std::string>& names,
                            GenotypeData& data, StageObserver& observer,
                            uint32_t shownErrors = kEveryDataError);

}  // namespace qm
