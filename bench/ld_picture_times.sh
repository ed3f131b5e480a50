#!/usr/bin/env bash
# Times the LD picture and the pair table on simulated haplotypes of 600 and
# 5,000 SNPs (180 haplotypes, SNPs placed 1.63 kb apart as in the bundled CEU
# region, so the default 500 kb span holds about 300 SNPs), and prints a
# Markdown table of drawing time, file sizes and the tile size used.
#
# Usage: bench/ld_picture_times.sh [--build DIR] [SNP counts...]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build"
if [ "${1:-}" = "--build" ]; then build=$2; shift 2; fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(600 5000)
cmake --build "$build" -j2 --target quillmark simulate_data > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| SNPs | pairs drawn | tile | drawing (s) | SVG size | PNG conversion (s) | table (s) | table size |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${counts[@]}"; do
  "$build/simulate_data" --haplotypes 180 --snps "$n" --missing 0 --seed 11 --format vcf --phased --chromosomes 1 --out "$work/sim$n.vcf" > /dev/null
  # The whole run, then the same run with the picture and the table: the
  # difference is the drawing and the writing of the table.
  start=$(date +%s.%N)
  "$build/quillmark" --vcf "$work/sim$n.vcf" --blocks four-gamete --quiet --out "$work/base$n" > /dev/null
  base=$(echo "$(date +%s.%N) - $start" | bc)
  start=$(date +%s.%N)
  "$build/quillmark" --vcf "$work/sim$n.vcf" --blocks four-gamete --quiet --plot --out "$work/sim$n" > /dev/null
  drawing=$(echo "$(date +%s.%N) - $start - $base" | bc)
  start=$(date +%s.%N)
  "$build/quillmark" --vcf "$work/sim$n.vcf" --blocks four-gamete --quiet --ld-table --out "$work/sim$n" > /dev/null
  tabletime=$(echo "$(date +%s.%N) - $start - $base" | bc)
  svg=$(stat -c %s "$work/sim$n.ld.svg" | awk '{ printf "%.1f MB", $1 / 1e6 }')
  tablesize=$(stat -c %s "$work/sim$n.ld.tsv.gz" | awk '{ printf "%.1f MB", $1 / 1e6 }')
  tile=$(grep -o 'tiles of [0-9]*' "$work/sim$n.ld.svg" | head -1 | awk '{ print $3 }')
  tile=${tile:-1}
  pairs=$(( $(zcat "$work/sim$n.ld.tsv.gz" | wc -l) - 1 ))
  start=$(date +%s.%N)
  rsvg-convert -o "$work/sim$n.png" "$work/sim$n.ld.svg"
  convert=$(echo "$(date +%s.%N) - $start" | bc)
  printf "| %d | %d | %d | %.3f | %s | %.2f | %.3f | %s |\n" "$n" "$pairs" "$tile" "$drawing" "$svg" "$convert" "$tabletime" "$tablesize"
done
