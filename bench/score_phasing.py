#!/usr/bin/env python3
"""Scores a phasing against true haplotypes.

Both files are haplotype data files (one haplotype per line, one allele
character 0-3 per SNP, the two haplotypes of a subject on consecutive lines;
an optional tab-led header line and labels ended by a tab are skipped; "//"
or an empty line ends the data).

For every subject, the heterozygous sites are those where the true
haplotypes carry alleles 1 and 2 and the phasing gives the same two alleles.
Walking them in SNP order, a switch is a change of the orientation of the
phasing against the truth between neighbouring heterozygous sites. Printed:

  switch error rate   switches / (heterozygous sites - 1, summed over subjects)
  wholly right share  subjects without a switch / subjects
  genotype mismatches true heterozygous sites the phasing does not carry as
                      heterozygous (missing genotypes it filled differently)

Usage: score_phasing.py TRUTH PHASED [--tsv]
Result: 0 when scored, 1 when a file cannot be read or the two do not match
in shape.
"""
import sys


def read_haplotypes(path):
    """The haplotype lines of a file as strings of allele characters."""
    rows = []
    try:
        with open(path, encoding="ascii", errors="replace") as handle:
            for number, raw in enumerate(handle, 1):
                line = raw.rstrip("\r\n")
                if line.startswith("//") or line.strip() == "":
                    break
                if line.startswith("\t"):
                    continue  # header of SNP names
                if "\t" in line:
                    line = line.split("\t")[-1]  # label ended by a tab
                line = line.strip()
                if any(c not in "0123" for c in line):
                    raise ValueError(f"{path}, line {number}: allele other than 0-3")
                if rows and len(line) != len(rows[0]):
                    raise ValueError(f"{path}, line {number}: {len(line)} alleles, "
                                     f"the first line has {len(rows[0])}")
                rows.append(line)
    except OSError as error:
        raise ValueError(f"{path}: {error.strerror}")
    if len(rows) % 2 != 0:
        raise ValueError(f"{path}: odd number of haplotypes ({len(rows)})")
    return rows


def score(truth, phased):
    """(switches, opportunities, wholly right subjects, subjects, mismatches)."""
    switches = opportunities = right = mismatches = 0
    subjects = len(truth) // 2
    for k in range(subjects):
        t1, t2 = truth[2 * k], truth[2 * k + 1]
        e1, e2 = phased[2 * k], phased[2 * k + 1]
        previous = None
        subject_switches = 0
        hets = 0
        for i in range(len(t1)):
            if {t1[i], t2[i]} != {"1", "2"}:
                continue
            if {e1[i], e2[i]} != {"1", "2"}:
                mismatches += 1
                continue
            orientation = e1[i] == t1[i]
            hets += 1
            if previous is not None and orientation != previous:
                subject_switches += 1
            previous = orientation
        switches += subject_switches
        opportunities += max(hets - 1, 0)
        right += subject_switches == 0
    return switches, opportunities, right, subjects, mismatches


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 1
    try:
        truth = read_haplotypes(args[0])
        phased = read_haplotypes(args[1])
    except ValueError as error:
        print(f"score_phasing: {error}", file=sys.stderr)
        return 1
    if len(truth) != len(phased) or (truth and len(truth[0]) != len(phased[0])):
        print(f"score_phasing: {args[0]} and {args[1]} differ in shape "
              f"({len(truth)} and {len(phased)} haplotypes)", file=sys.stderr)
        return 1
    switches, opportunities, right, subjects, mismatches = score(truth, phased)
    rate = switches / opportunities if opportunities else 0.0
    share = right / subjects if subjects else 0.0
    if "--tsv" in argv:
        print(f"{rate:.4f}\t{share:.4f}\t{switches}\t{opportunities}\t{right}\t{subjects}\t{mismatches}")
    else:
        print(f"switch error rate: {rate:.4f} ({switches} of {opportunities})")
        print(f"wholly right share: {share:.4f} ({right} of {subjects})")
        print(f"genotype mismatches: {mismatches}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
