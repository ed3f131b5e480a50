#!/usr/bin/env bash
# Paired runs of quillmark's confidence-limit blocks and PLINK 1.9's
# `--blocks no-pheno-req` on the same simulated genotypes.
#
# What it does, for every size (subjects x SNPs):
#   1. writes a PLINK fileset with the project's simulator (`--format bed`,
#      SNPs 1 kb apart, no missing genotype);
#   2. gives quillmark the same genotypes: read from the .bed with
#      `--bfile` when the binary has the long interface (--long), otherwise as
#      a genotype text file converted from the fileset (PLINK `--recode 12
#      --keep-allele-order`, allele 1 being the .bim's fifth column, as the
#      simulator writes it), timing only the run on that file;
#   3. times both programs alternately with /usr/bin/time -v, REPS times each,
#      and takes the medians of the wall times and of the peak resident memory;
#   4. prints a Markdown table with the ratio of the medians, both peak
#      memories, and the least-squares growth exponent of each program's wall
#      time in (subjects x SNPs) over all sizes.
#
# quillmark runs confidence-limit blocks with blocks first and tags (coverage
# criterion, branch and bound, minor-allele threshold 0.05 as PLINK's
# --blocks-min-maf default): `-T1 -D3 -G1 -H1 -S1 -M0.05 -B0.8`, or with --long
# `--bfile P --out O --blocks gabriel --phase blocks-first`.
#
# Usage: bench/vs_plink.sh [options]
#   --bin PATH        quillmark binary (default build/quillmark)
#   --sim PATH        simulator (default simulate_data beside the binary)
#   --sizes "S1 S2"   sizes as SUBJECTSxSNPS (default "500x5000 2000x20000 5000x50000")
#   --reps N          repetitions per program and size (default 3)
#   --limit SECONDS   time limit of one run (default 3600)
#   --long            use the long interface (--bfile) instead of the text file
#   --threads N       with --long: quillmark's --threads (default: the program's
#                     own default, every processor the run may use)
#   --work DIR        work folder (default build/vs_plink)
# Result: 0 when every run finished, 1 otherwise.

set -u -o pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QM="$REPO/build/quillmark"
SIM=""
SIZES="500x5000 2000x20000 5000x50000"
REPS=3
LIMIT=3600
LONG=0
THREADS=""
WORK="$REPO/build/vs_plink"
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) QM="${2:?--bin needs a path}"; shift ;;
    --sim) SIM="${2:?--sim needs a path}"; shift ;;
    --sizes) SIZES="${2:?--sizes needs a list}"; shift ;;
    --reps) REPS="${2:?--reps needs a number}"; shift ;;
    --limit) LIMIT="${2:?--limit needs seconds}"; shift ;;
    --long) LONG=1 ;;
    --threads) THREADS="${2:?--threads needs a number}"; shift ;;
    --work) WORK="${2:?--work needs a folder}"; shift ;;
    -h|--help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "vs_plink.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
QM="$(cd "$(dirname "$QM")" && pwd)/$(basename "$QM")"
[ -n "$SIM" ] || SIM="$(dirname "$QM")/simulate_data"
PLINK="$(command -v plink1.9 || command -v plink || true)"
fail() { echo "vs_plink.sh: $*" >&2; exit 1; }
log() { echo "[vs_plink $(date +%H:%M:%S)] $*" >&2; }
[ -x "$QM" ] || fail "no quillmark binary at $QM"
[ -x "$SIM" ] || fail "no simulator at $SIM"
[ -n "$PLINK" ] || fail "PLINK 1.9 is missing (Debian package plink1.9)"
[ -x /usr/bin/time ] || fail "/usr/bin/time is missing (Debian package time)"
mkdir -p "$WORK" || fail "cannot make $WORK"

# Seconds of wall time and peak MB of one timed run: "SECONDS MB", or
# "nan nan" when the run failed or hit the limit.
timed() {  # timed DIR COMMAND...
  local dir="$1"; shift
  local timefile="$dir/time.txt"
  (cd "$dir" && /usr/bin/time -v -o "$timefile" timeout "$LIMIT" "$@" </dev/null >stdout.txt 2>stderr.txt)
  local status=$?
  # quillmark ends a complete run with its own result code; PLINK with 0.
  if [ $status -ge 124 ] || ! grep -q "Elapsed" "$timefile"; then echo "nan nan"; return; fi
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { m = $2 / 1024 }
              END { printf "%.2f %.1f\n", s, m }' "$timefile"
}
median() { tr ' ' '\n' <<<"$*" | grep -v '^$' | grep -v nan | sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Converts PLINK's 1/2-coded .ped and .map into the genotype text format: a
# line of SNP names, then per subject its name and one "a b" pair per SNP,
# tab-separated.
ped_to_geno() {  # ped_to_geno PREFIX OUT
  { awk '{ printf "%s%s", (NR > 1 ? "\t" : ""), $2 } END { printf "\n" }' "$1.map"
    awk '{ printf "%s", $2; for (i = 7; i < NF; i += 2) printf "\t%s %s", $i, $(i + 1); printf "\n" }' "$1.ped"
  } >"$2"
}

declare -a ROW_SIZE ROW_QM ROW_PL ROW_QM_MB ROW_PL_MB
for size in $SIZES; do
  subjects="${size%x*}"; snps="${size#*x}"
  dir="$WORK/$size"
  mkdir -p "$dir/qm/out" "$dir/plink" || fail "cannot make $dir"
  if [ ! -f "$dir/sim.bed" ]; then
    log "simulating $subjects subjects x $snps SNPs"
    "$SIM" --haplotypes $((2 * subjects)) --snps "$snps" --missing 0 --seed 101 --format bed \
      --out "$dir/sim" >/dev/null || fail "simulator failed for $size"
  fi
  if [ "$LONG" = 0 ] && [ ! -f "$dir/sim.geno.txt" ]; then
    log "converting $size to the genotype text format"
    "$PLINK" --bfile "$dir/sim" --recode 12 --keep-allele-order --out "$dir/sim" >/dev/null ||
      fail "PLINK could not recode $size"
    # Written under another name first: an interrupted conversion leaves no
    # file that a later call would take as complete.
    ped_to_geno "$dir/sim" "$dir/sim.geno.part" && mv "$dir/sim.geno.part" "$dir/sim.geno.txt" ||
      fail "conversion failed for $size"
    rm -f "$dir/sim.ped" "$dir/sim.map"
  fi
  qmWall=(); plWall=(); qmMb=(); plMb=()
  for ((r = 1; r <= REPS; r++)); do
    log "$size repetition $r: quillmark"
    rm -f "$dir/qm/out/"*
    if [ "$LONG" = 1 ]; then
      read -r w m < <(timed "$dir/qm" "$QM" --bfile ../sim --out out/sim --blocks gabriel --phase blocks-first ${THREADS:+--threads "$THREADS"})
    else
      read -r w m < <(timed "$dir/qm" "$QM" -I../sim.geno.txt -T1 -D3 -G1 -H1 -S1 -M0.05 -B0.8 '!out/')
    fi
    # A run that wrote no report failed, whatever its exit status.
    if ! ls "$dir/qm/out/"*.qmk >/dev/null 2>&1; then
      log "quillmark wrote no report for $size: see $dir/qm/stderr.txt"; w=nan; m=nan
    fi
    qmWall+=("$w"); qmMb+=("$m")
    log "$size repetition $r: quillmark $w s, $m MB; PLINK"
    read -r w m < <(timed "$dir/plink" "$PLINK" --bfile ../sim --blocks no-pheno-req --out blocks)
    plWall+=("$w"); plMb+=("$m")
    log "$size repetition $r: PLINK $w s, $m MB"
  done
  ROW_SIZE+=("$size")
  ROW_QM+=("$(median "${qmWall[*]}")"); ROW_PL+=("$(median "${plWall[*]}")")
  ROW_QM_MB+=("$(median "${qmMb[*]}")"); ROW_PL_MB+=("$(median "${plMb[*]}")")
done

# Least-squares slope of log(wall) on log(subjects x SNPs).
exponent() {  # exponent WALL...
  local i=0 pairs=""
  for w in "$@"; do
    local s="${ROW_SIZE[$i]}"
    pairs+="$(( ${s%x*} * ${s#*x} )) $w"$'\n'
    i=$((i + 1))
  done
  awk 'NF == 2 && $2 != "nan" && $2 > 0 { x = log($1); y = log($2); n++; sx += x; sy += y; sxx += x * x; sxy += x * y }
       END { d = n * sxx - sx * sx; if (n < 2 || d == 0) print "n/a"; else printf "%.2f", (n * sxy - sx * sy) / d }' <<<"$pairs"
}

input="genotype text file converted from the .bed (first interface)"
[ "$LONG" = 1 ] && input=".bed read with --bfile (long interface${THREADS:+, --threads $THREADS})"
echo "quillmark: $QM, input: $input; PLINK: $("$PLINK" --version | head -1); $REPS repetitions, medians"
echo
echo "| subjects x SNPs | quillmark wall (s) | PLINK wall (s) | ratio | quillmark peak (MB) | PLINK peak (MB) |"
echo "|---|---|---|---|---|---|"
for i in "${!ROW_SIZE[@]}"; do
  ratio=$(awk -v a="${ROW_QM[$i]}" -v b="${ROW_PL[$i]}" 'BEGIN { if (a == "nan" || b == "nan" || b <= 0) print "n/a"; else printf "%.1f", a / b }')
  echo "| ${ROW_SIZE[$i]/x/ x } | ${ROW_QM[$i]} | ${ROW_PL[$i]} | $ratio | ${ROW_QM_MB[$i]} | ${ROW_PL_MB[$i]} |"
done
echo
echo "Growth exponent of the wall time in subjects x SNPs: quillmark $(exponent "${ROW_QM[@]}"), PLINK $(exponent "${ROW_PL[@]}")"
for v in "${ROW_QM[@]}" "${ROW_PL[@]}"; do [ "$v" != nan ] || exit 1; done
exit 0
