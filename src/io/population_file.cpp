#include "io/population_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "io/byte_order_mark.h"

namespace qm {

namespace {

// Takes the first listed line out of list as a header when its label is
// that of no other line (a population of that one line), with the
// population sizes and first lines kept in step.
void Pass_over_header(PopulationList& list, std::vector<uint32_t>& sizes,
                      std::vector<uint32_t>& firstLine) {
  if (list.members.empty() || sizes[list.members.front().population] != 1) return;
  const PopulationMember first = list.members.front();
  // The first line's label is the first population met.
  list.headerLine = first.line;
  list.headerSample = first.sample;
  list.headerLabel = list.names[first.population];
  list.members.erase(list.members.begin());
  list.names.erase(list.names.begin());
  sizes.erase(sizes.begin());
  firstLine.erase(firstLine.begin());
  for (PopulationMember& member : list.members) member.population -= 1;
}

}  // namespace

bool Read_population_file(const std::string& fileName, PopulationList& list, std::ostream& err) {
  errno = 0;
  std::ifstream in(fileName, std::ios::binary);
  if (!in.is_open()) {
    err << "quillmark: can not read the population file " << fileName << ": "
        << std::strerror(errno != 0 ? errno : ENOENT) << std::endl;
    return false;
  }
  PopulationList read;
  read.fileName = fileName;
  std::unordered_map<std::string, uint32_t> populationIndex;
  std::unordered_map<std::string, uint32_t> lineOf;  // sample -> line listing it
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> firstLine;  // per population: the line of its first sample
  std::string line;
  uint32_t number = 0;
  const auto fault = [&](uint32_t at, const std::string& what) {
    err << "quillmark: " << fileName << " line " << at << ": " << what << std::endl;
    return false;
  };
  while (std::getline(in, line)) {
    if (number == 0) Drop_byte_order_mark(line);
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.empty()) continue;
    if (fields.size() != 2) {
      return fault(number, std::to_string(fields.size()) +
                               (fields.size() == 1 ? " word" : " words") +
                               ": a line holds a sample identifier and a population label");
    }
    const auto [seen, fresh] = lineOf.emplace(fields[0], number);
    if (!fresh) {
      return fault(number, "sample " + fields[0] + " is listed already on line " +
                               std::to_string(seen->second) +
                               ": a sample belongs to one population");
    }
    const auto [at, added] =
        populationIndex.emplace(fields[1], static_cast<uint32_t>(read.names.size()));
    if (added) {
      read.names.push_back(fields[1]);
      sizes.push_back(0);
      firstLine.push_back(number);
    }
    sizes[at->second] += 1;
    read.members.push_back(PopulationMember{fields[0], at->second, number});
  }
  if (in.bad()) {
    err << "quillmark: the population file " << fileName << " could not be read to its end"
        << std::endl;
    return false;
  }
  if (read.members.empty()) {
    err << "quillmark: the population file " << fileName << " lists no sample" << std::endl;
    return false;
  }
  Pass_over_header(read, sizes, firstLine);
  if (read.members.empty()) {
    err << "quillmark: the population file " << fileName << " lists no sample" << std::endl;
    return false;
  }
  for (size_t p = 0; p < sizes.size(); ++p) {
    if (sizes[p] < 2) {
      return fault(firstLine[p], "population " + read.names[p] +
                                     " has one sample only; a population needs two or more");
    }
  }
  list = std::move(read);
  return true;
}

bool Select_population_samples(const PopulationList& list,
                               const std::vector<std::string>& inputIds,
                               PopulationSelection& selection, std::ostream& err) {
  PopulationSelection made;
  std::unordered_map<std::string, const PopulationMember*> memberOf;
  for (const PopulationMember& member : list.members) memberOf.emplace(member.sample, &member);
  made.keep.assign(inputIds.size(), false);
  made.populationOf.assign(inputIds.size(), -1);
  std::vector<uint32_t> present(list.names.size(), 0);
  std::vector<uint32_t> presentLine(list.names.size(), 0);
  std::unordered_map<std::string, bool> found;
  for (size_t i = 0; i < inputIds.size(); ++i) {
    const auto member = memberOf.find(inputIds[i]);
    if (member == memberOf.end()) {
      made.unlistedCount += 1;
      continue;
    }
    made.keep[i] = true;
    made.populationOf[i] = static_cast<int32_t>(member->second->population);
    present[member->second->population] += 1;
    presentLine[member->second->population] = member->second->line;
    found[inputIds[i]] = true;
  }
  if (list.headerLine != 0 &&
      std::find(inputIds.begin(), inputIds.end(), list.headerSample) != inputIds.end()) {
    err << "quillmark: " << list.fileName << " line " << list.headerLine << ": population "
        << list.headerLabel << " has one sample only; a population needs two or more"
        << std::endl;
    return false;
  }
  for (const PopulationMember& member : list.members) {
    if (found.count(member.sample) == 0) {
      made.unknownLines.push_back(member.sample + " (line " + std::to_string(member.line) + ")");
    }
  }
  bool any = false;
  for (size_t p = 0; p < present.size(); ++p) {
    any = any || present[p] != 0;
    if (present[p] == 1) {
      err << "quillmark: " << list.fileName << " line " << presentLine[p] << ": population "
          << list.names[p] << " keeps one sample of the input only (the others it lists are "
          << "not in the input); a population needs two or more" << std::endl;
      return false;
    }
  }
  if (!any) {
    err << "quillmark: the population file " << list.fileName
        << " names no sample of the input" << std::endl;
    return false;
  }
  selection = std::move(made);
  return true;
}

}  // namespace qm
