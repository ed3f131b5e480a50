// The bundled chromosome-22 data set read in the plain ways of our own text
// files, as the expected values of the reader tests: the haplotypes, the
// genotypes as allele letters and the SNP table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ceph_data.h"

namespace qmtest {

inline const std::filesystem::path kCephDir = Ceph_dir();

struct CephSnp {
  std::string name;
  std::string chromosome;
  int64_t position = 0;
  std::string allele1;  // letter of allele 1
  std::string allele2;  // letter of allele 2
};

// ceph.snps.tsv: column, rs name, chromosome, position, allele 1, allele 2, ...
inline std::vector<CephSnp> Ceph_snps() {
  std::ifstream file(kCephDir / "ceph.snps.tsv");
  std::string line;
  std::getline(file, line);
  std::vector<CephSnp> snps;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string column;
    CephSnp snp;
    fields >> column >> snp.name >> snp.chromosome >> snp.position >> snp.allele1 >> snp.allele2;
    snps.push_back(snp);
  }
  return snps;
}

// ceph.hap.txt: one line of digits a haplotype, up to "//".
inline std::vector<std::string> Ceph_haplotypes() {
  std::ifstream file(kCephDir / "ceph.hap.txt");
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(file, line) && line.rfind("//", 0) != 0) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(line);
  }
  return rows;
}

struct CephGenotypes {
  std::vector<std::string> ids;                   // subject identifiers
  std::vector<std::vector<std::string>> letters;  // [subject][snp]: the two letters sorted, "" if missing
};

// Two allele letters sorted, so that unordered genotypes compare equal.
inline std::string Genotype_letters(std::string a, std::string b) {
  if (a.empty() || b.empty()) return "";
  return a < b ? a + b : b + a;
}

// ceph.geno.txt with the digits turned into the letters of ceph.snps.tsv.
inline CephGenotypes Ceph_genotypes() {
  const std::vector<CephSnp> snps = Ceph_snps();
  std::ifstream file(kCephDir / "ceph.geno.txt");
  std::string line;
  std::getline(file, line);
  CephGenotypes genotypes;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string id;
    if (!(fields >> id)) continue;
    genotypes.ids.push_back(id);
    std::vector<std::string> row;
    for (const CephSnp& snp : snps) {
      char a = 0, b = 0;
      fields >> a >> b;
      const auto letter = [&](char digit) {
        return digit == '1' ? snp.allele1 : digit == '2' ? snp.allele2 : std::string();
      };
      row.push_back(Genotype_letters(letter(a), letter(b)));
    }
    genotypes.letters.push_back(row);
  }
  return genotypes;
}

}  // namespace qmtest
