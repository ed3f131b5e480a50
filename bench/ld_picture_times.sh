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
cmake --build "$build" -j2 --target draw_ld simulate_data > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| SNPs | pairs drawn | tile | drawing (s) | SVG size | PNG conversion (s) | table (s) | table size |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${counts[@]}"; do
  "$build/simulate_data" --haplotypes 180 --snps "$n" --missing 0 --seed 11 --format hap --out "$work/sim$n.hap" > /dev/null
  awk -v n="$n" 'BEGIN { print "col\tsnp\tchrom\tpos"; for (j = 1; j <= n; j++) print j "\tsim" j "\t1\t" 100000 + 1630 * j }' > "$work/sim$n.snps"
  out=$("$build/draw_ld" --hap "$work/sim$n.hap" --snps "$work/sim$n.snps" --out "$work/sim$n" --table --region "simulated, chromosome 1")
  drawing=$(echo "$out" | awk '/^drawing:/ { print $2 }')
  svg=$(echo "$out" | awk '/^drawing:/ { printf "%.1f MB", $4 / 1e6 }')
  tile=$(echo "$out" | awk '/^drawing:/ { print $NF }')
  tabletime=$(echo "$out" | awk '/^table:/ { print $2 }')
  tablesize=$(echo "$out" | awk '/^table:/ { printf "%.1f MB", $4 / 1e6 }')
  pairs=$(( $(zcat "$work/sim$n.ld.tsv.gz" | wc -l) - 1 ))
  start=$(date +%s.%N)
  rsvg-convert -o "$work/sim$n.png" "$work/sim$n.ld.svg"
  convert=$(echo "$(date +%s.%N) - $start" | bc)
  printf "| %d | %d | %d | %.3f | %s | %.2f | %.3f | %s |\n" "$n" "$pairs" "$tile" "$drawing" "$svg" "$convert" "$tabletime" "$tablesize"
done
