#!/usr/bin/env bash
# Phasing error, processor time, wall time and peak memory of the program's
# phasings (haplotype copying, partition-ligation) against Beagle and
# SHAPEIT4, on simulated genotypes of known phase and on the bundled CEU
# trios.
#
# Simulated genotypes: the simulator's true haplotypes (--format hap,
# --missing 0) are paired into subjects and written both as a genotype data
# file and as an unphased VCF, each genotype as its smaller allele, then its
# larger one (bench/truth_inputs.py), so that the order of the two alleles
# says nothing of the true phase; SNPs lie 1 kb apart. Every tool phases the
# same genotypes with the same threads; bench/score_phasing.py scores the
# result against the truth. The program's phasings run through
# phase_genotypes (phasing only, the genotype data file), the others read
# the VCF. The CEU trios (the bundled ceph.vcf.gz / ceph.geno.txt, 90
# samples = 30 parent-child trios) are scored by bench/score_trios.py
# against the phase their transmissions fix.
#
# Usage: bench/phasing.sh [BUILD_DIR] [DATA_DIR] [THREADS] [--large]
# Prints one line per run:
#   input  tool  switch-error  wholly-right  cpu-seconds  wall-seconds  peak-MB
# --large adds 5,000 samples x 50,000 SNPs (several minutes per tool).
set -euo pipefail
REPO="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$REPO/build}"
DATA="${2:-$REPO/../shared/data}"
THREADS="${3:-4}"
LARGE="${4:-}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" -j2 --target simulate_data phase_genotypes >/dev/null

measure() {  # log command...: runs the command under /usr/bin/time
  local log="$1"
  shift
  /usr/bin/time -f 'FIGURES %U %S %e %M' "$@" >"$log" 2>&1
}

figures() {  # log -> cpu wall peak-MB
  awk '/^FIGURES/ { printf "%.2f\t%.2f\t%.0f", $2 + $3, $4, $5 / 1024 }' "$1"
}

run_tool() {  # name tool geno vcf scorer...: phases by the tool and scores
  local name="$1" tool="$2" geno="$3" vcf="$4"
  shift 4
  local out="$WORK/$name.$tool" log="$WORK/$name.$tool.log" phased
  case "$tool" in
    hmm | ligate)
      measure "$log" "$BUILD/phase_genotypes" --geno "$geno" --out "$out.hap" --method "$tool" \
        --threads "$THREADS"
      phased="$out.hap" ;;
    beagle)
      measure "$log" beagle gt="$vcf" out="$out" nthreads="$THREADS"
      phased="$out.vcf.gz" ;;
    shapeit4)
      tabix -f -p vcf "$vcf"
      local region
      region="$(tabix -l "$vcf" | sed -n 1p)"
      measure "$log" shapeit4 --input "$vcf" --region "$region" --output "$out.vcf.gz" \
        --thread "$THREADS"
      phased="$out.vcf.gz" ;;
  esac
  if [[ "$phased" == *.vcf.gz && "$2" == *score_phasing.py ]]; then
    python3 "$REPO/bench/vcf_to_hap.py" "$phased" "$out.hap"
    phased="$out.hap"
  fi
  local score
  score="$("$@" "$phased" --tsv | cut -f1,2)"
  printf '%s\t%s\t%s\t%s\n' "$name" "$tool" "$score" "$(figures "$log")"
}

# PHASING_TOOLS, when set, names the tools to run (e.g. "hmm" alone).
tools="${PHASING_TOOLS:-hmm ligate beagle}"
[ -z "${PHASING_TOOLS:-}" ] && command -v shapeit4 >/dev/null && tools="$tools shapeit4"

# name samples snps seed simulator-options
sets=("100x1000 100 1000 11 --founders 8"
      "500x5000 500 5000 21 --founders 32 --between 0.2 --within 0.0005 --mutation 0.0005"
      "2000x20000 2000 20000 41 --founders 64 --between 0.2 --within 0.0005 --mutation 0.0005")
[ "$LARGE" = "--large" ] &&
  sets+=("5000x50000 5000 50000 51 --founders 64 --between 0.2 --within 0.0005 --mutation 0.0005")
for set in "${sets[@]}"; do
  read -r name samples snps seed options <<<"$set"
  "$BUILD/simulate_data" --haplotypes $((samples * 2)) --snps "$snps" --missing 0 --seed "$seed" \
    $options --format hap --out "$WORK/$name.truth"
  python3 "$REPO/bench/truth_inputs.py" "$WORK/$name.truth" "$WORK/$name.geno" "$WORK/$name.vcf"
  bgzip -f "$WORK/$name.vcf"
  for tool in $tools; do
    run_tool "$name" "$tool" "$WORK/$name.geno" "$WORK/$name.vcf.gz" \
      python3 "$REPO/bench/score_phasing.py" "$WORK/$name.truth"
  done
done

if [ -f "$DATA/ceph.vcf.gz" ]; then
  cp "$DATA/ceph.vcf.gz" "$WORK/ceph.vcf.gz"
  for tool in $tools; do
    run_tool ceph-trios "$tool" "$DATA/ceph.geno.txt" "$WORK/ceph.vcf.gz" \
      python3 "$REPO/bench/score_trios.py" "$WORK/ceph.vcf.gz"
  done
fi
