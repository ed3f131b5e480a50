#!/usr/bin/env bash
# Times the genome-wide workflow (workflow/Snakefile) on a simulated genome and
# prints a Markdown section for docs/benchmarks.md.
#
# What it does, in order:
#   1. simulates a VCF of K chromosomes of N SNPs x H haplotypes (phased or
#      not) with build/simulate_data, bgzips and indexes it (timed apart);
#   2. runs the workflow with `snakemake --cores C` under /usr/bin/time -v;
#   3. reads Snakemake's per-job benchmark files (wall time and peak memory of
#      each chromosome's job) and prints the whole time, the sum and the
#      largest of the jobs, and the peak memory of the largest job.
#
# Usage: bench/workflow_genome.sh [options] [-- key=value ...]
#   --chromosomes K   default 22
#   --snps N          SNPs per chromosome, default 20000
#   --haplotypes H    default 1000
#   --cores C         default 2
#   --unphased        write unphased genotypes (default: phased)
#   --quillmark PATH  default: build/quillmark of this checkout
#   --dir DIR         work folder (default: a new folder under /tmp; kept)
# Entries after -- are passed to the workflow as --config entries
# (e.g. -- blocks=gabriel max_block_kb=500 phase=beagle).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
chromosomes=22 snps=20000 haplotypes=1000 cores=2 phased=--phased
quillmark=$root/build/quillmark
dir=
while [ $# -gt 0 ]; do
  case $1 in
    --chromosomes) chromosomes=$2; shift 2 ;;
    --snps) snps=$2; shift 2 ;;
    --haplotypes) haplotypes=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --unphased) phased=; shift ;;
    --quillmark) quillmark=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "workflow_genome.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
extra=("$@")
[ -n "$dir" ] || dir=$(mktemp -d /tmp/quillmark_genome.XXXXXX)
mkdir -p "$dir"
cd "$dir"

simulator=$root/build/simulate_data
[ -x "$simulator" ] || { echo "build the simulator first: cmake --build build --target simulate_data" >&2; exit 1; }
start=$(date +%s.%N)
# shellcheck disable=SC2086
"$simulator" --haplotypes "$haplotypes" --snps "$snps" --chromosomes "$chromosomes" --missing 0.01 \
  --seed 2024 --format vcf $phased --out genome.vcf
bgzip -f -@ "$cores" genome.vcf
tabix -f -p vcf genome.vcf.gz
made=$(date +%s.%N)

rm -rf out
/usr/bin/time -v -o workflow.time snakemake -s "$root/workflow/Snakefile" --cores "$cores" \
  --config vcf=genome.vcf.gz outdir=out quillmark="$quillmark" "${extra[@]}" >workflow.log 2>&1 ||
  { echo "the workflow failed; see $dir/workflow.log" >&2; exit 1; }
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' workflow.time)

# Each benchmark file: a header, then s, h:m:s, max_rss (MB), ...
jobs=$(for f in out/benchmarks/blocks/*.tsv; do tail -n 1 "$f"; done)
sum=$(echo "$jobs" | awk '{ s += $1 } END { printf "%.1f", s }')
longest=$(echo "$jobs" | awk '$1 > m { m = $1 } END { printf "%.1f", m }')
rss=$(echo "$jobs" | awk '$3 > m { m = $3 } END { printf "%.0f", m }')
kept=$(tail -n +2 out/genome.snps.tsv | awk -F'\t' '$7 == "kept"' | wc -l)
blocks=$(tail -n +2 out/genome.blocks.tsv | wc -l)

cat <<REPORT
## Whole workflow on a simulated genome

- Input: $chromosomes chromosomes x $snps SNPs x $haplotypes haplotypes ($([ -n "$phased" ] && echo phased || echo unphased)), 1% of genotypes missing; simulating, bgzip and tabix took $(echo "$made - $start" | bc | xargs printf '%.0f') s.
- Command: \`snakemake -s workflow/Snakefile --cores $cores --config vcf=genome.vcf.gz outdir=out${extra[*]:+ ${extra[*]}}\`
- Program: $("$quillmark" --version 2>/dev/null | head -n 1 || echo "$quillmark"); machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo).

| Whole workflow, wall s | Sum of chromosome jobs, s | Longest job, s | Largest job peak memory, MB | SNPs kept | Blocks |
|---|---|---|---|---|---|
| $wall | $sum | $longest | $rss | $kept | $blocks |
REPORT
