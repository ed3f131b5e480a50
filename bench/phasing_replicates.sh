#!/usr/bin/env bash
# Switch error of the haplotype copying against Beagle over replicate
# simulated sets of one size, so that a difference on one set can be told
# from the spread between sets. Each replicate is the simulator's truth for
# one seed, paired and written as in bench/phasing.sh (bench/truth_inputs.py),
# phased by both tools with the same threads and scored by
# bench/score_phasing.py.
#
# Usage: bench/phasing_replicates.sh [BUILD_DIR] [SAMPLES] [SNPS] [SEEDS] [THREADS] [simulator options...]
#   defaults: build, 100 samples, 1,000 SNPs, seeds "11 12 ... 22", 4 threads, --founders 8
# Prints one line per seed (seed, copying, Beagle), then the means, their
# ratio and how many seeds the copying phased with at most Beagle's error.
set -euo pipefail
REPO="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$REPO/build}"
SAMPLES="${2:-100}"
SNPS="${3:-1000}"
SEEDS="${4:-11 12 13 14 15 16 17 18 19 20 21 22}"
THREADS="${5:-4}"
shift $(($# < 5 ? $# : 5))
OPTIONS=("$@")
[ ${#OPTIONS[@]} -eq 0 ] && OPTIONS=(--founders 8)
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" -j2 --target simulate_data phase_genotypes >/dev/null

score() { python3 "$REPO/bench/score_phasing.py" "$1" "$2" --tsv | cut -f1; }

for seed in $SEEDS; do
  n="$WORK/s$seed"
  "$BUILD/simulate_data" --haplotypes $((SAMPLES * 2)) --snps "$SNPS" --missing 0 --seed "$seed" \
    "${OPTIONS[@]}" --format hap --out "$n.truth" >/dev/null
  python3 "$REPO/bench/truth_inputs.py" "$n.truth" "$n.geno" "$n.vcf"
  bgzip -f "$n.vcf"
  "$BUILD/phase_genotypes" --geno "$n.geno" --out "$n.hmm.hap" --method hmm --threads "$THREADS" >/dev/null 2>&1
  beagle gt="$n.vcf.gz" out="$n.beagle" nthreads="$THREADS" >/dev/null 2>&1
  python3 "$REPO/bench/vcf_to_hap.py" "$n.beagle.vcf.gz" "$n.beagle.hap"
  printf '%s\t%s\t%s\n' "$seed" "$(score "$n.truth" "$n.hmm.hap")" "$(score "$n.truth" "$n.beagle.hap")"
done | tee "$WORK/scores"
awk '{ h += $2; b += $3; if ($2 <= $3) w++ }
     END { printf "mean\t%.5f\t%.5f\nratio\t%.3f\nat-or-below\t%d of %d\n", h / NR, b / NR, h / b, w, NR }' \
  "$WORK/scores"
