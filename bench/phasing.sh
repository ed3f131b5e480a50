#!/usr/bin/env bash
# Phasing error, time and peak memory of partition-ligation and of the EM
# engine's single pass, on simulated genotypes with known haplotypes and on
# the bundled CEPH genotypes (scored against ceph.hap.txt).
#
# Simulated genotypes: the simulator writes true haplotypes (--format hap,
# --missing 0); consecutive lines are paired into one subject's genotypes,
# each genotype written as its smaller allele, then its larger one (as in the
# bundled genotypes), so that the order of the two alleles in the input says
# nothing about the true phase.
# Usage: bench/phasing.sh [BUILD_DIR] [DATA_DIR]; prints one line per run:
#   input  method  switch-error  wholly-right  seconds  peak-KB
# The single pass is skipped at 1,000 x 5,000 (at 500 x 1,000 it already
# takes minutes and 1 GB).
set -euo pipefail
REPO="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$REPO/build}"
DATA="${2:-/work/shared/data}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" -j2 --target simulate_data phase_genotypes >/dev/null

pair_up() {  # haplotype file -> genotype data file
  python3 - "$1" "$2" <<'PY'
import sys
rows = [l.strip() for l in open(sys.argv[1]) if l.strip() and not l.startswith('//')]
n = len(rows[0])
with open(sys.argv[2], 'w') as f:
    f.write('\t'.join(f'snp{i + 1}' for i in range(n)) + '\n')
    for k in range(len(rows) // 2):
        a, b = rows[2 * k], rows[2 * k + 1]
        f.write(f'subject{k + 1}' + ''.join(f'\t{min(a[i], b[i])} {max(a[i], b[i])}'
                                           for i in range(n)) + '\n')
PY
}

run() {  # name geno truth method
  local out="$WORK/$1.$4" log="$WORK/$1.$4.log"
  /usr/bin/time -f '%e %M' "$BUILD/phase_genotypes" --geno "$2" --out "$out" --method "$4" \
    2>"$log" >/dev/null
  local figures score
  figures="$(tail -1 "$log")"
  score="$(python3 "$REPO/bench/score_phasing.py" "$3" "$out" --tsv | cut -f1,2)"
  printf '%s\t%s\t%s\t%s\n' "$1" "$4" "$score" "$(echo "$figures" | tr ' ' '\t')"
}

for size in "100 200 11" "500 1000 12" "1000 5000 13"; do
  set -- $size
  name="$1x$2"
  "$BUILD/simulate_data" --haplotypes $(($1 * 2)) --snps "$2" --missing 0 --seed "$3" \
    --format hap --out "$WORK/$name.hap"
  pair_up "$WORK/$name.hap" "$WORK/$name.geno"
  run "$name" "$WORK/$name.geno" "$WORK/$name.hap" ligate
  [ "$2" -le 1000 ] && run "$name" "$WORK/$name.geno" "$WORK/$name.hap" whole
done
if [ -f "$DATA/ceph.geno.txt" ]; then
  run ceph "$DATA/ceph.geno.txt" "$DATA/ceph.hap.txt" ligate
  run ceph "$DATA/ceph.geno.txt" "$DATA/ceph.hap.txt" whole
fi
