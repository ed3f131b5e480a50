#!/usr/bin/env bash
# Peak resident memory and processor time (user + sys) of one-thread runs of
# two quillmark binaries and of PLINK 1.9's --blocks on the same simulated
# .bed filesets, for --tags none, coverage and the default (capture).
#
# Usage: bench/stream_memory.sh OLD_BINARY NEW_BINARY WORK_DIR REPS PREFIX...
#   each PREFIX a .bed/.bim/.fam fileset (made by simulate_data --format bed)
# Prints one markdown row per fileset and criterion: medians over REPS runs.
set -u -o pipefail
OLD="$1"; NEW="$2"; WORK="$3"; REPS="$4"; shift 4
mkdir -p "$WORK"
# measure BINARY ARGS...: prints "cpu_seconds peak_MiB" of one run
measure() {
  local log="$WORK/time.txt"
  /usr/bin/time -v "$@" > /dev/null 2> "$log" || { echo "run failed: $*" >&2; tail -3 "$log" >&2; }
  awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} /Maximum resident/ {m = $2}
              END {printf "%.2f %.1f\n", u + s, m / 1024}' "$log"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for prefix in "$@"; do
  name=$(basename "$prefix")
  samples=$(wc -l < "$prefix.fam"); snps=$(wc -l < "$prefix.bim")
  : > "$WORK/plink.txt"
  for r in $(seq "$REPS"); do
    measure plink1.9 --bfile "$prefix" --blocks no-pheno-req --threads 1 --out "$WORK/plink_$name" >> "$WORK/plink.txt"
  done
  pcpu=$(cut -d' ' -f1 "$WORK/plink.txt" | median); pmem=$(cut -d' ' -f2 "$WORK/plink.txt" | median)
  for tags in none coverage capture; do
    : > "$WORK/old.txt"; : > "$WORK/new.txt"
    for r in $(seq "$REPS"); do
      measure "$OLD" --bfile "$prefix" --out "$WORK/old_$name" --tags "$tags" --threads 1 --quiet >> "$WORK/old.txt"
      measure "$NEW" --bfile "$prefix" --out "$WORK/new_$name" --tags "$tags" --threads 1 --quiet >> "$WORK/new.txt"
    done
    for f in blocks.tsv snps.tsv; do
      cmp -s "$WORK/old_$name.$f" "$WORK/new_$name.$f" || echo "DIFFERENT $name $tags $f" >&2
    done
    ocpu=$(cut -d' ' -f1 "$WORK/old.txt" | median); omem=$(cut -d' ' -f2 "$WORK/old.txt" | median)
    ncpu=$(cut -d' ' -f1 "$WORK/new.txt" | median); nmem=$(cut -d' ' -f2 "$WORK/new.txt" | median)
    echo "| $samples x $snps | $tags | $omem | $nmem | $ocpu | $ncpu | $pmem | $pcpu | $REPS |"
  done
done
