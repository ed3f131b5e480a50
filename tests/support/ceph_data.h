// The bundled HapMap CEU region (180 phased haplotypes x 603 SNPs of
// chromosome 22) read for tests: the haplotype rows and the SNP records. The
// folder is fixed at build time (QM_DATA_DIR); tests skip when it is absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/allele_matrix.h"
#include "model/snp_record.h"

namespace qmtest {

struct CephData {
  std::vector<std::string> rows;  // haplotype rows as allele digits, one per haplotype
  qm::AlleleMatrix alleles;       // the same rows packed
  qm::SnpRecords snps;            // name, chromosome, position and alleles of every column
};

inline std::filesystem::path Ceph_dir() {
  return QM_DATA_DIR;
}

// Reads ceph.hap.txt and ceph.snps.tsv; false when either is missing or the
// two disagree on the SNP count.
inline bool Load_ceph(CephData& data) {
  std::ifstream hap(Ceph_dir() / "ceph.hap.txt");
  std::ifstream snps(Ceph_dir() / "ceph.snps.tsv");
  if (!hap || !snps) return false;
  std::string line;
  while (std::getline(hap, line) && line.rfind("//", 0) != 0 && !line.empty()) {
    data.rows.push_back(line);
    std::vector<uint8_t> codes;
    for (char c : line) codes.push_back(static_cast<uint8_t>(c - '0'));
    data.alleles.appendRow(codes);
  }
  std::getline(snps, line);  // header
  while (std::getline(snps, line)) {
    std::istringstream fields(line);
    std::string column;
    qm::SnpRecord snp;
    fields >> column >> snp.name >> snp.chromosome >> snp.position >> snp.allele1 >> snp.allele2;
    data.snps.push_back(snp);
  }
  return !data.rows.empty() && data.snps.size() == data.alleles.snpCount();
}

}  // namespace qmtest
