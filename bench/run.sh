#!/usr/bin/env bash
# Times whole runs of quillmark on simulated inputs and prints a Markdown table.
#
# What it does, in order:
#   1. builds the release binary and the simulator into their own build folder;
#   2. installs Debian's `time` package when /usr/bin/time is missing;
#   3. checks that the simulator writes the same file twice for the same seed;
#   4. makes every input with a fixed seed;
#   5. optionally waits until no fuzzer and no compiler runs on the machine;
#   6. times every row with `/usr/bin/time -v` (wall time, peak resident memory),
#      3 repetitions (1 when the first takes over a minute), and reports medians;
#   7. prints the table and the growth exponents; with --write it also writes
#      docs/benchmarks.md.
#
# Usage: bench/run.sh [options]
#   --quick          small inputs and one repetition, to try the script quickly
#   --check          only build and check that the simulator is deterministic
#   --write          write docs/benchmarks.md (not done with --quick)
#   --wait-quiet     before timing, poll every 60 s (up to 40 minutes) until no
#                    fuzzer and no compiler runs
#   --commit REV     build the given commit (exported with git archive) instead
#                    of the working tree, so that unfinished edits in the tree
#                    are not measured
#   --limit SECONDS  time limit of one repetition (default 600); a run that hits
#                    it is reported as "> limit"
#   --reps N         repetitions per row (default 3)
#   --build DIR      build folder (default <repo>/build-bench)
#   --data DIR       folder of the real data files ceph.hap.txt, ceph.geno.txt
#                    and ceph.hapmiss.txt (default ../shared/data beside the checkout); their
#                    rows are left out when the folder lacks them
# Result: 0 when every row was measured (or timed out), 1 when the build, the
# determinism check or a run failed.

set -u -o pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$REPO/build-bench"
QUICK=0
CHECK_ONLY=0
WRITE=0
WAIT_QUIET=0
COMMIT=""
LIMIT=600
REPS=3
DATA="$(cd "$(dirname "$0")/.." && pwd)/../shared/data"
LONG_RUN=60   # a first repetition longer than this many seconds is not repeated

while [ $# -gt 0 ]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --check) CHECK_ONLY=1 ;;
    --write) WRITE=1 ;;
    --wait-quiet) WAIT_QUIET=1 ;;
    --commit) COMMIT="${2:?--commit needs a revision}"; shift ;;
    --limit) LIMIT="${2:?--limit needs seconds}"; shift ;;
    --reps) REPS="${2:?--reps needs a number}"; shift ;;
    --build) BUILD="${2:?--build needs a folder}"; shift ;;
    --data) DATA="${2:?--data needs a folder}"; shift ;;
    -h|--help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
if [ "$QUICK" = 1 ]; then REPS=1; WRITE=0; fi

SCRIPT_START=$(date +%s)
log() { echo "[bench $(date +%H:%M:%S)] $*" >&2; }
fail() { echo "bench/run.sh: $*" >&2; exit 1; }

# ---------------------------------------------------------------- build
SOURCE="$REPO"
if [ -n "$COMMIT" ]; then
  HASH=$(git -C "$REPO" rev-parse --verify "$COMMIT^{commit}") || fail "no commit $COMMIT"
  SOURCE="$BUILD/source"
  rm -rf "$SOURCE" && mkdir -p "$SOURCE" || fail "cannot make $SOURCE"
  git -C "$REPO" archive "$HASH" | tar -x -C "$SOURCE" || fail "cannot export $HASH"
  SOURCE_TEXT="commit ${HASH:0:12} (exported with git archive)"
  BINARY_DIR="$BUILD/bin"
else
  HASH=$(git -C "$REPO" rev-parse HEAD 2>/dev/null || echo unknown)
  if [ -n "$(git -C "$REPO" status --porcelain --untracked-files=no -- src tools CMakeLists.txt 2>/dev/null)" ]; then
    SOURCE_TEXT="working tree at ${HASH:0:12} with uncommitted changes to src/tools"
  else
    SOURCE_TEXT="working tree at ${HASH:0:12} (no uncommitted changes to src/tools)"
  fi
  BINARY_DIR="$BUILD"
fi
log "building $SOURCE_TEXT into $BINARY_DIR"
cmake -S "$SOURCE" -B "$BINARY_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null \
  || fail "cmake configuration failed"
cmake --build "$BINARY_DIR" --target quillmark simulate_data -j2 >"$BUILD/build.log" 2>&1 \
  || { tail -20 "$BUILD/build.log" >&2; fail "build failed (see $BUILD/build.log)"; }
QM="$BINARY_DIR/quillmark"
SIM="$BINARY_DIR/simulate_data"

# ---------------------------------------------------------------- /usr/bin/time
if [ ! -x /usr/bin/time ]; then
  log "installing Debian's time package"
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq time >/dev/null \
    || fail "could not install the time package"
fi

# ---------------------------------------------------------------- inputs
WORK="$BUILD/work"
rm -rf "$WORK" && mkdir -p "$WORK/out" || fail "cannot make $WORK"
# The coverage criterion reads its lower-bound tables from the current folder.

SEED=101
# Sizes: haplotypes x SNPs, or subjects x SNPs for genotypes.
if [ "$QUICK" = 1 ]; then
  HAP_SMALL=(100 200); HAP_LARGE=(200 600)
  D1_HAPS=100; D1_SNPS=(50 100 200)
  GENO_SUBJECTS=40; GENO_SNPS=(50 100)
  MISS=(100 200)
else
  HAP_SMALL=(200 1000); HAP_LARGE=(1000 5000)
  D1_HAPS=200; D1_SNPS=(100 200 400 800)
  GENO_SUBJECTS=100; GENO_SNPS=(200 400)
  MISS=(200 1000)
fi
MISSING_RATE=0.02

declare -A SIM_COMMAND   # input file -> simulator arguments that made it
make_input() {  # make_input FILE haplotypes snps missing format
  local args="--haplotypes $2 --snps $3 --missing $4 --seed $SEED --format $5 --out $1"
  SIM_COMMAND[$1]="simulate_data $args"
  (cd "$WORK" && "$SIM" $args) || fail "simulator failed for $1"
}

# The simulator must write the same bytes for the same seed, and other bytes
# for another seed; otherwise the rows could not be reproduced.
check_simulator() {
  local dir="$WORK/determinism" h=${MISS[0]} s=${MISS[1]}
  mkdir -p "$dir"
  "$SIM" --haplotypes "$h" --snps "$s" --missing $MISSING_RATE --seed $SEED --format hap --out "$dir/a.txt" &&
  "$SIM" --haplotypes "$h" --snps "$s" --missing $MISSING_RATE --seed $SEED --format hap --out "$dir/b.txt" &&
  "$SIM" --haplotypes $((2 * GENO_SUBJECTS)) --snps "${GENO_SNPS[0]}" --missing $MISSING_RATE --seed $SEED --format geno --out "$dir/c.txt" &&
  "$SIM" --haplotypes $((2 * GENO_SUBJECTS)) --snps "${GENO_SNPS[0]}" --missing $MISSING_RATE --seed $SEED --format geno --out "$dir/d.txt" &&
  "$SIM" --haplotypes "$h" --snps "$s" --missing $MISSING_RATE --seed $((SEED + 1)) --format hap --out "$dir/e.txt" \
    || fail "simulator failed in the determinism check"
  cmp "$dir/a.txt" "$dir/b.txt" || fail "simulator output differs between two runs with seed $SEED (hap)"
  cmp "$dir/c.txt" "$dir/d.txt" || fail "simulator output differs between two runs with seed $SEED (geno)"
  if cmp -s "$dir/a.txt" "$dir/e.txt"; then fail "simulator output does not depend on the seed"; fi
  DETERMINISM="the simulator wrote identical files twice for seed $SEED (haplotype file of ${h} x ${s} with ${MISSING_RATE} missing, genotype file of ${GENO_SUBJECTS} subjects x ${GENO_SNPS[0]} SNPs; compared with cmp), and a different file for seed $((SEED + 1))"
  log "determinism: $DETERMINISM"
  rm -rf "$dir"
}
check_simulator
if [ "$CHECK_ONLY" = 1 ]; then echo "simulator determinism check passed"; exit 0; fi

HS="hap_${HAP_SMALL[0]}x${HAP_SMALL[1]}.txt"
HL="hap_${HAP_LARGE[0]}x${HAP_LARGE[1]}.txt"
make_input "$HS" "${HAP_SMALL[0]}" "${HAP_SMALL[1]}" 0 hap
make_input "$HL" "${HAP_LARGE[0]}" "${HAP_LARGE[1]}" 0 hap
for n in "${D1_SNPS[@]}"; do make_input "d1_${D1_HAPS}x${n}.txt" "$D1_HAPS" "$n" 0 hap; done
for n in "${GENO_SNPS[@]}"; do make_input "geno_${GENO_SUBJECTS}x${n}.txt" $((2 * GENO_SUBJECTS)) "$n" 0 geno; done
MF="miss_${MISS[0]}x${MISS[1]}.txt"
make_input "$MF" "${MISS[0]}" "${MISS[1]}" $MISSING_RATE hap
# Real data: the simulated mosaics have few common haplotypes per block, real
# chromosomes more, which matters most to the tag searches.
REAL=0
if [ "$QUICK" = 0 ] && [ -f "$DATA/ceph.hap.txt" ] && [ -f "$DATA/ceph.geno.txt" ] && [ -f "$DATA/ceph.hapmiss.txt" ]; then
  REAL=1
  for f in ceph.hap.txt ceph.geno.txt ceph.hapmiss.txt; do
    cp "$DATA/$f" "$WORK/" || fail "cannot copy $DATA/$f"
    SIM_COMMAND[$f]="cp $DATA/$f ."
  done
fi

# ---------------------------------------------------------------- rows
# Each row: name | group | input | size | arguments. Rows of one group differ
# only in the size of the input; size is "haplotypes snps".
ROWS=()
add_row() { ROWS+=("$1|$2|$3|$4|$5"); }
COMMON="-M0.05 -B0.8"
for d in 2 3 4; do
  for h in 1 2 3; do
    extra=""
    [ "$d" = 2 ] && extra=" -A0.8 -L0.8"
    args="-T2 -D$d -H$h -S1$extra $COMMON"
    add_row "hap D$d H$h S1" "hapD${d}H${h}" "$HS" "${HAP_SMALL[0]} ${HAP_SMALL[1]}" "$args"
    add_row "hap D$d H$h S1" "hapD${d}H${h}" "$HL" "${HAP_LARGE[0]} ${HAP_LARGE[1]}" "$args"
  done
done
for n in "${D1_SNPS[@]}"; do
  add_row "hap D1 H1 S1" "d1" "d1_${D1_HAPS}x${n}.txt" "$D1_HAPS $n" "-T2 -D1 -H1 -S1 -C0.05 -A0.8 $COMMON"
done
G0="geno_${GENO_SUBJECTS}x${GENO_SNPS[0]}.txt"
G1="geno_${GENO_SUBJECTS}x${GENO_SNPS[1]}.txt"
GSIZE0="$((2 * GENO_SUBJECTS)) ${GENO_SNPS[0]}"
GSIZE1="$((2 * GENO_SUBJECTS)) ${GENO_SNPS[1]}"
add_row "geno D4 (inference first) H1 S1" "genoD4" "$G0" "$GSIZE0" "-T1 -D4 -H1 -S1 $COMMON"
add_row "geno D4 (inference first) H1 S1" "genoD4" "$G1" "$GSIZE1" "-T1 -D4 -H1 -S1 $COMMON"
add_row "geno D2 G2 (inference first) H1 S1" "genoD2G2" "$G0" "$GSIZE0" "-T1 -D2 -G2 -H1 -S1 -A0.8 -L0.8 $COMMON"
add_row "geno D2 G1 (blocks first) H1 S1" "genoD2G1" "$G0" "$GSIZE0" "-T1 -D2 -G1 -H1 -S1 -A0.8 -L0.8 $COMMON"
add_row "geno D3 G1 (blocks first) H1 S1" "genoD3G1" "$G0" "$GSIZE0" "-T1 -D3 -G1 -H1 -S1 $COMMON"
add_row "missing F1 W10, D4 H1 S1" "missF1" "$MF" "${MISS[0]} ${MISS[1]}" "-T2 -D4 -F1 -W10 -H1 -S1 $COMMON"
add_row "missing F2, D4 H1 S1" "missF2" "$MF" "${MISS[0]} ${MISS[1]}" "-T2 -D4 -F2 -H1 -S1 $COMMON"
if [ "$REAL" = 1 ]; then
  add_row "real hap D1 H1 S1" "realD1" ceph.hap.txt "180 603" "-T2 -D1 -H1 -S1 -C0.05 -A0.8 $COMMON"
  add_row "real hap D2 H1 S1" "realD2" ceph.hap.txt "180 603" "-T2 -D2 -H1 -S1 -A0.8 -L0.8 $COMMON"
  add_row "real hap D3 H1 S1" "realD3" ceph.hap.txt "180 603" "-T2 -D3 -H1 -S1 $COMMON"
  add_row "real hap D4 H1 S1" "realD4" ceph.hap.txt "180 603" "-T2 -D4 -H1 -S1 $COMMON"
  add_row "real geno D4 (inference first) H1 S1" "realGenoD4" ceph.geno.txt "180 603" "-T1 -D4 -H1 -S1 $COMMON"
  add_row "real geno D3 G1 (blocks first) H1 S1" "realGenoD3G1" ceph.geno.txt "180 603" "-T1 -D3 -G1 -H1 -S1 $COMMON"
  add_row "real missing F1 W10, D4 H1 S1" "realF1" ceph.hapmiss.txt "180 603" "-T2 -D4 -F1 -W10 -H1 -S1 $COMMON"
  add_row "real missing F2, D4 H1 S1" "realF2" ceph.hapmiss.txt "180 603" "-T2 -D4 -F2 -H1 -S1 $COMMON"
fi

# ---------------------------------------------------------------- quiet machine
busy_processes() {
  # Fuzzers (named *_fuzzer or fuzz_*) and compilers.
  { pgrep -f -- '_fuzzer|(^|/)fuzz_[A-Za-z0-9_]+( |$)' || true; pgrep -x cc1plus || true; } | grep -v "^$$\$" | wc -l
}
load1() { cut -d' ' -f1 /proc/loadavg; }
waited=0
QUIET_TEXT="a machine that was not checked for other work (--wait-quiet not given)"
if [ "$WAIT_QUIET" = 1 ]; then
  # Quiet: no fuzzer, no compiler, and a 1-minute load average below 1 (so no
  # other long job either). After 40 minutes the timing starts regardless and
  # the document says what was still running.
  quiet() { [ "$(busy_processes)" = 0 ] && awk -v l="$(load1)" 'BEGIN { exit !(l < 1.0) }'; }
  while ! quiet && [ $waited -lt 2400 ]; do
    log "not quiet: $(busy_processes) fuzzer/compiler processes, load $(load1); waiting 60 s"
    sleep 60
    waited=$((waited + 60))
  done
  if quiet; then
    QUIET_TEXT="a quiet machine: no fuzzer and no compiler ran and the load average was below 1 when the timing started (after waiting $((waited / 60)) min)"
  elif [ "$(busy_processes)" = 0 ]; then
    QUIET_TEXT="a machine without fuzzers or compilers but with other work (load average $(load1)) after waiting 40 minutes"
  else
    QUIET_TEXT="NOT a quiet machine: a fuzzer or compiler still ran after waiting 40 minutes"
  fi
  log "timing on $QUIET_TEXT"
fi
LOAD_BEFORE=$(load1)
TIMING_START=$(date +%s)

# ---------------------------------------------------------------- timing
# to_seconds "h:mm:ss.ss" or "m:ss.ss" -> seconds
to_seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"; }
median() { tr ' ' '\n' <<<"$*" | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A WALL CPU RSS NREPS STATUS
FAILED=0
for i in "${!ROWS[@]}"; do
  IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
  walls="" cpus="" rsss="" status="ok" reps=0
  for ((r = 1; r <= REPS; r++)); do
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    timefile="$WORK/time_${i}_$r.txt"
    (cd "$WORK" && /usr/bin/time -v -o "$timefile" timeout "$LIMIT" "$QM" "-I$input" $args '!out/' \
      </dev/null >/dev/null 2>"$WORK/stderr_${i}_$r.txt")
    code=$(awk -F': ' '/Exit status/ { print $2 }' "$timefile")
    reps=$r
    if [ "$code" = 124 ]; then status="limit"; break; fi
    if [ "$code" != 1 ]; then status="failed (result $code)"; FAILED=1; break; fi
    wall=$(to_seconds "$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$timefile")")
    cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { printf "%.2f", u + s }' "$timefile")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$timefile")
    walls+=" $wall" cpus+=" $cpu" rsss+=" $rss"
    log "$name on $input: rep $r: ${wall} s wall, ${cpu} s cpu, ${rss} MB"
    if [ "$r" = 1 ] && awk -v w="$wall" -v l="$LONG_RUN" 'BEGIN { exit !(w > l) }'; then break; fi
  done
  STATUS[$i]=$status
  NREPS[$i]=$reps
  if [ "$status" = ok ]; then
    WALL[$i]=$(median $walls) CPU[$i]=$(median $cpus) RSS[$i]=$(median $rsss)
  fi
  [ "$status" != ok ] && log "$name on $input: $status"
done
TIMING_END=$(date +%s)
LOAD_AFTER=$(load1)

# ---------------------------------------------------------------- report
# exponent t1 t2 s1 s2 -> log(t2/t1)/log(s2/s1), or n/a when a time is below
# the 0.01 s resolution of the timer.
exponent() { awk -v a="$1" -v b="$2" -v x="$3" -v y="$4" 'BEGIN {
  if (a == "" || b == "" || a <= 0 || b <= 0) print "n/a"; else printf "%.2f", log(b / a) / log(y / x) }'; }

cell_time() {
  case "${STATUS[$1]}" in
    ok) echo "${WALL[$1]}" ;;
    limit) echo "> $LIMIT (limit)" ;;
    *) echo "${STATUS[$1]}" ;;
  esac
}

table() {
  echo "| # | Run | Input | Size | Median wall s | Median CPU s | Peak memory MB | Reps |"
  echo "|---|---|---|---|---|---|---|---|"
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
    read -r haps snps <<<"$size"
    unit="haplotypes"
    [[ "$input" == *geno* ]] && { haps=$((haps / 2)); unit="subjects"; }
    echo "| $((i + 1)) | $name | \`$input\` | $haps $unit x $snps SNPs | $(cell_time "$i") | ${CPU[$i]:-} | ${RSS[$i]:-} | ${NREPS[$i]} |"
  done
}

growth() {
  echo "| Runs | Rows | Size measure | Size ratio | Time ratio | Exponent |"
  echo "|---|---|---|---|---|---|"
  local -A first
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
    if [ -z "${first[$group]:-}" ]; then first[$group]=$i; continue; fi
    local j=$((i - 1))
    IFS='|' read -r _ _ input0 size0 _ <<<"${ROWS[$j]}"
    read -r h0 s0 <<<"$size0"
    read -r h1 s1 <<<"$size"
    local measure x y
    if [ "$h0" = "$h1" ]; then measure="SNPs"; x=$s0; y=$s1
    else measure="haplotypes x SNPs"; x=$((h0 * s0)); y=$((h1 * s1)); fi
    local ratio="n/a"
    if [ "${STATUS[$j]}" = ok ] && [ "${STATUS[$i]}" = ok ]; then
      ratio=$(awk -v a="${WALL[$j]}" -v b="${WALL[$i]}" 'BEGIN { if (a > 0) printf "%.1f", b / a; else print "n/a" }')
      echo "| $name | $((j + 1)) -> $((i + 1)) | $measure | $((y / x)) | $ratio | $(exponent "${WALL[$j]}" "${WALL[$i]}" "$x" "$y") |"
    else
      echo "| $name | $((j + 1)) -> $((i + 1)) | $measure | $((y / x)) | n/a | n/a (a run did not finish) |"
    fi
  done
  # The chromosome-coverage series as a whole: least-squares slope of
  # log(time) on log(SNPs) over every finished row.
  local pts=""
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
    [ "$group" = d1 ] && [ "${STATUS[$i]}" = ok ] && pts+=" ${size#* }:${WALL[$i]}"
  done
  awk -v pts="$pts" 'BEGIN {
    n = split(pts, p, " "); k = 0
    for (i = 1; i <= n; i++) { split(p[i], q, ":"); if (q[2] > 0) { x[++k] = log(q[1]); y[k] = log(q[2]) } }
    if (k < 2) exit
    for (i = 1; i <= k; i++) { sx += x[i]; sy += y[i] }
    mx = sx / k; my = sy / k
    for (i = 1; i <= k; i++) { sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2 }
    printf "| hap D1 H1 S1, all sizes | least-squares fit of log(time) on log(SNPs) over %d rows | SNPs | | | %.2f |\n", k, sxy / sxx }'
}

commands() {
  echo "Inputs (made or copied in the work folder; \`simulate_data\` is built from the same source):"
  echo
  echo '```sh'
  local -A seen
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
    [ -n "${seen[$input]:-}" ] && continue
    seen[$input]=1
    echo "${SIM_COMMAND[$input]}"
  done
  echo '```'
  echo
  echo "Runs (in the work folder; stdin from /dev/null, stdout to /dev/null):"
  echo
  echo '```sh'
  for i in "${!ROWS[@]}"; do
    IFS='|' read -r name group input size args <<<"${ROWS[$i]}"
    echo "# $((i + 1))  $name"
    echo "/usr/bin/time -v timeout $LIMIT quillmark -I$input $args '!out/' </dev/null >/dev/null"
  done
  echo '```'
}

CPU_MODEL=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
CORES=$(nproc)
MEM=$(awk '/^MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)
COMPILER=$(c++ --version 2>/dev/null | head -1)
SCRIPT_END=$(date +%s)
TOTAL=$((SCRIPT_END - SCRIPT_START))
TIMING=$((TIMING_END - TIMING_START))

TABLE=$(table)
GROWTH=$(growth)
echo
echo "$TABLE"
echo
echo "$GROWTH"
echo
echo "Timing took ${TIMING} s; the whole script ${TOTAL} s (${waited} s waiting for a quiet machine). Machine: ${CORES} cores, ${CPU_MODEL}. Load average ${LOAD_BEFORE} before, ${LOAD_AFTER} after. Figures from ${QUIET_TEXT}."

if [ "$WRITE" = 1 ]; then
  DOC="$REPO/docs/benchmarks.md"
  mkdir -p "$REPO/docs"
  {
    echo "# Benchmarks"
    echo
    echo "Whole runs of \`quillmark\` on simulated inputs and on the real CEPH files, timed with \`/usr/bin/time -v\`."
    echo "Made by \`bench/run.sh --write$( [ "$WAIT_QUIET" = 1 ] && echo " --wait-quiet")$( [ -n "$COMMIT" ] && echo " --commit $COMMIT")\` on $(date -u +%Y-%m-%d) (UTC)."
    echo
    echo "- Source: ${SOURCE_TEXT}; release build (\`-DCMAKE_BUILD_TYPE=Release\`), ${COMPILER}."
    echo "- Machine: ${CORES} cores, CPU \"${CPU_MODEL}\" (model name in /proc/cpuinfo), ${MEM} of memory, $(uname -sr)."
    echo "- The figures come from ${QUIET_TEXT}. Load average (1 min) ${LOAD_BEFORE} when the timing started and ${LOAD_AFTER} when it ended."
    echo "- Every run is single-threaded. Each row was run up to ${REPS} times (once when the first run took over ${LONG_RUN} s; the Reps column says how many runs were made) and the table gives the medians of wall time, of CPU time (user + system) and of peak resident memory. The timer resolves 0.01 s, so rows below about 0.1 s carry little more than their order of magnitude."
    echo "- A repetition is stopped after ${LIMIT} s; such a row shows \"> ${LIMIT} (limit)\"."
    echo "- Determinism: ${DETERMINISM}."
    echo "- Timing took ${TIMING} s; the whole script, build and inputs included, took ${TOTAL} s, of which ${waited} s were spent waiting for a quiet machine."
    echo
    echo "## Results"
    echo
    echo "D = block definition (1 chromosome coverage, 2 mean |D'|, 3 confidence limits, 4 four-gamete test), H = htSNP criterion (1 coverage, 2 diversity, 3 r square), S1 = branch and bound, G1 = blocks first / G2 = inference first for genotype input, F1 = window fill-in (width W), F2 = EM completion of missing alleles. Every run uses -M0.05 -B0.8; definition 2 also -A0.8 -L0.8, definition 1 also -C0.05 -A0.8. Rows named \"real\" use the CEPH files of chromosome 22 (180 haplotypes or 90 subjects x 603 SNPs; \`ceph.hapmiss.txt\` has 2.05% missing alleles)."
    echo
    echo "$TABLE"
    echo
    echo "## Growth with input size"
    echo
    echo "For each pair of rows that differ only in input size, the exponent is log(t2/t1)/log(size2/size1) of the median wall times. The haplotype rows grow in both haplotypes and SNPs (5 x 5), so their size measure is haplotypes x SNPs; the definition-1 and genotype series grow in SNPs only."
    echo
    echo "$GROWTH"
    echo
    echo "## Commands"
    echo
    commands
    # Hand-written reading of the figures, kept beside the script.
    if [ -f "$REPO/bench/notes.md" ]; then
      echo
      echo "## Observations"
      echo
      cat "$REPO/bench/notes.md"
    fi
    # The phasing figures come from bench/phasing.sh and are kept beside it.
    if [ -f "$REPO/bench/phasing.md" ]; then
      echo
      cat "$REPO/bench/phasing.md"
    fi
  } >"$DOC"
  log "wrote $DOC"
fi

exit $FAILED
