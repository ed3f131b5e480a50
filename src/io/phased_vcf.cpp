#include "io/phased_vcf.h"

#include <string>
#include <vector>

#include "base/observed_streams.h"
#include "base/output_file.h"
#include "io/bgzf_output.h"

namespace qm {

namespace {

// A text field, "." when empty. (POS has no such code in VCF: an unknown
// position is written 0, which readers accept.)
const std::string& Or_dot(const std::string& text) {
  static const std::string kDot = ".";
  return text.empty() ? kDot : text;
}

char Vcf_allele(uint8_t code) {
  if (code == kAllele1) return '0';
  if (code == kAllele2) return '1';
  return '.';
}

// Writes the text to the open file; false on a write error.
bool Put(BgzfOutput& file, const std::string& text) { return file.write(text.data(), text.size()); }

}  // namespace

bool Write_phased_vcf(const std::string& fileName, const AlleleMatrix& haplotypes,
                      std::span<const std::string> identifiers, const SnpRecords& snps,
                      StageObserver& observer) {
  ObservedStreams io(observer);
  const uint32_t subjectCount = static_cast<uint32_t>(identifiers.size());
  if (haplotypes.haplotypeCount() != 2 * subjectCount || haplotypes.snpCount() != snps.size()) {
    io.err << "phased VCF " << fileName << ": " << haplotypes.haplotypeCount()
           << " haplotypes and " << haplotypes.snpCount() << " SNPs do not match "
           << subjectCount << " subjects and " << snps.size() << " SNP records" << std::endl;
    return false;
  }
  OutputFile output(fileName, observer);
  BgzfOutput file(output);
  if (!file.is_open()) return output.commit();  // reports the reason

  std::string text = "##fileformat=VCFv4.2\n##source=quillmark\n";
  // A contig line for every chromosome, in order of first appearance; an
  // unknown one is the contig ".", declared too so that readers accept it.
  std::vector<std::string> contigs;
  for (const SnpRecord& snp : snps) {
    const std::string& chromosome = Or_dot(snp.chromosome);
    bool known = false;
    for (const std::string& c : contigs) known = known || c == chromosome;
    if (!known) contigs.push_back(chromosome);
  }
  for (const std::string& c : contigs) text += "##contig=<ID=" + c + ">\n";
  text += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">\n";
  text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const std::string& id : identifiers) text += "\t" + id;
  text += "\n";
  bool good = Put(file, text);

  for (uint32_t j = 1; good && j <= haplotypes.snpCount(); ++j) {
    const SnpRecord& snp = snps[j - 1];
    text = Or_dot(snp.chromosome) + "\t" +
           std::to_string(snp.position > 0 ? snp.position : 0) + "\t" +
           Or_dot(snp.name) + "\t" + Or_dot(snp.allele1) + "\t" + Or_dot(snp.allele2) +
           "\t.\t.\t.\tGT";
    for (uint32_t k = 0; k < subjectCount; ++k) {
      text += '\t';
      text += Vcf_allele(haplotypes.cell(2 * k, j));
      text += '|';
      text += Vcf_allele(haplotypes.cell(2 * k + 1, j));
    }
    text += '\n';
    good = Put(file, text);
  }
  file.close();
  return output.commit();
}

}  // namespace qm
