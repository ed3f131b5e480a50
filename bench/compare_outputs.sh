#!/usr/bin/env bash
# Runs two quillmark binaries on the same inputs with every block definition,
# every tag criterion and both search strategies, and compares every output:
# the files of the result folder (.fil, .pro, _result.qmk), the inference
# files (.hap, .ind), standard output and standard error, with the clock
# and calendar lines masked.
#
# Usage: bench/compare_outputs.sh OLD_BINARY NEW_BINARY [options]
#   --sim PATH     the simulator (default: simulate_data beside NEW_BINARY)
#   --data DIR     folder with ceph.hap.txt, ceph.geno.txt, ceph.hapmiss.txt
#                  (default ../shared/data beside the checkout; skipped when absent)
#   --work DIR     work folder (default a new temporary folder)
#   --quick        small simulated inputs only
#   --keep-old     reuse the old binary's outputs already in the work folder
#                  (same work folder, same OLD_BINARY and options as before)
# Result: 0 when every output of every run is byte-identical, 1 otherwise.

set -u -o pipefail

OLD="${1:?usage: compare_outputs.sh OLD_BINARY NEW_BINARY}"
NEW="${2:?usage: compare_outputs.sh OLD_BINARY NEW_BINARY}"
shift 2
OLD="$(cd "$(dirname "$OLD")" && pwd)/$(basename "$OLD")"
NEW="$(cd "$(dirname "$NEW")" && pwd)/$(basename "$NEW")"
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SIM="$(dirname "$NEW")/simulate_data"
DATA="$REPO/../shared/data"
WORK=""
QUICK=0
KEEP_OLD=0
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) SIM="${2:?--sim needs a path}"; shift ;;
    --data) DATA="${2:?--data needs a folder}"; shift ;;
    --work) WORK="${2:?--work needs a folder}"; shift ;;
    --quick) QUICK=1 ;;
    --keep-old) KEEP_OLD=1 ;;
    *) echo "compare_outputs.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done
[ -x "$OLD" ] || { echo "compare_outputs.sh: no binary $OLD" >&2; exit 1; }
[ -x "$NEW" ] || { echo "compare_outputs.sh: no binary $NEW" >&2; exit 1; }
[ -x "$SIM" ] || { echo "compare_outputs.sh: no simulator $SIM" >&2; exit 1; }
[ -n "$WORK" ] || WORK="$(mktemp -d)"
mkdir -p "$WORK/in" || exit 1

# ---------------------------------------------------------------- inputs
sim() {  # sim FILE haplotypes snps missing format
  [ -f "$WORK/in/$1" ] ||
    "$SIM" --haplotypes "$2" --snps "$3" --missing "$4" --seed 101 --format "$5" --out "$WORK/in/$1" >/dev/null ||
    { echo "compare_outputs.sh: simulator failed for $1" >&2; exit 1; }
}
if [ "$QUICK" = 1 ]; then
  sim hap.txt 100 120 0 hap; sim geno.txt 80 100 0 geno; sim miss.txt 100 120 0.02 hap
  sim cover.txt 60 80 0 hap
else
  sim hap.txt 400 1000 0 hap; sim geno.txt 300 400 0 geno; sim miss.txt 200 600 0.02 hap
  sim genomiss.txt 200 300 0.02 geno; sim cover.txt 200 400 0 hap
fi
REAL=0
if [ -f "$DATA/ceph.hap.txt" ] && [ -f "$DATA/ceph.geno.txt" ] && [ -f "$DATA/ceph.hapmiss.txt" ]; then
  REAL=1
  cp "$DATA/ceph.hap.txt" "$DATA/ceph.geno.txt" "$DATA/ceph.hapmiss.txt" "$WORK/in/"
fi

# ---------------------------------------------------------------- runs
RUNS=()   # input | arguments
add() { RUNS+=("$1|$2"); }
COMMON="-M0.05 -B0.8"
for h in 1 2 3; do
  for s in 1 2; do
    add hap.txt "-T2 -D2 -H$h -S$s -A0.8 -L0.8 $COMMON"
    add hap.txt "-T2 -D3 -H$h -S$s $COMMON"
    add hap.txt "-T2 -D4 -H$h -S$s $COMMON"
    add cover.txt "-T2 -D1 -H$h -S$s -C0.05 -A0.8 $COMMON"
    add geno.txt "-T1 -D3 -G1 -H$h -S$s $COMMON"
    if [ "$REAL" = 1 ]; then
      add ceph.hap.txt "-T2 -D1 -H$h -S$s -C0.05 -A0.8 $COMMON"
      add ceph.hap.txt "-T2 -D2 -H$h -S$s -A0.8 -L0.8 $COMMON"
      add ceph.hap.txt "-T2 -D3 -H$h -S$s $COMMON"
      add ceph.hap.txt "-T2 -D4 -H$h -S$s -B0.95 -M0.05"
      add ceph.geno.txt "-T1 -D3 -G1 -H$h -S$s $COMMON"
      add ceph.geno.txt "-T1 -D2 -G1 -H$h -S$s -A0.8 -L0.8 $COMMON"
    fi
  done
done
add geno.txt "-T1 -D2 -G1 -H1 -S1 -A0.8 -L0.8 $COMMON"
add geno.txt "-T1 -D4 -H1 -S1 $COMMON"
add geno.txt "-T1 -D3 -G2 -H2 -S1 $COMMON"
add miss.txt "-T2 -D4 -F1 -W10 -H1 -S1 $COMMON"
add miss.txt "-T2 -D3 -F2 -H3 -S1 $COMMON"
[ "$QUICK" = 1 ] || add genomiss.txt "-T1 -D3 -G1 -F1 -W10 -H2 -S1 $COMMON"
if [ "$REAL" = 1 ]; then
  add ceph.hapmiss.txt "-T2 -D3 -F1 -W10 -H1 -S1 $COMMON"
  add ceph.hapmiss.txt "-T2 -D4 -F2 -H2 -S2 $COMMON"
  add ceph.geno.txt "-T1 -D4 -H1 -S1 $COMMON"
fi

# One run of one binary in a fresh folder holding a copy of the input; the
# coverage criterion writes its lower-bound tables to the current folder, so
# nothing is shared between runs.
run_one() {  # run_one BINARY DIR INPUT ARGS
  local dir="$2"
  rm -rf "$dir" && mkdir -p "$dir/out" && cp "$WORK/in/$3" "$dir/" || return 1
  (cd "$dir" && "$1" "-I$3" $4 '!out/' </dev/null >stdout.txt 2>stderr.txt)
  rm -f "$dir/$3"
  # The clock and the calendar are the only outputs allowed to differ.
  find "$dir" -type f -print0 | xargs -0 sed -i -E \
    -e 's/^the time is: .*/the time is: (masked)/' \
    -e 's/^(the computing time is \(sec\)): .*/\1: (masked)/' \
    -e 's/^(haplotype estimation result:) .*/\1 (masked)/' \
    -e 's/^(Run on ) .*/\1 (masked)/'
}

FAILED=0
for i in "${!RUNS[@]}"; do
  IFS='|' read -r input args <<<"${RUNS[$i]}"
  if [ "$KEEP_OLD" = 0 ] || [ ! -f "$WORK/old/$i/stdout.txt" ]; then
    run_one "$OLD" "$WORK/old/$i" "$input" "$args"
  fi
  run_one "$NEW" "$WORK/new/$i" "$input" "$args"
  if diff -r "$WORK/old/$i" "$WORK/new/$i" >"$WORK/diff.$i.txt" 2>&1; then
    printf 'same    %-18s %s\n' "$input" "$args"
    rm -f "$WORK/diff.$i.txt"
  else
    printf 'DIFFERS %-18s %s   (see %s)\n' "$input" "$args" "$WORK/diff.$i.txt"
    FAILED=$((FAILED + 1))
  fi
done
echo "${#RUNS[@]} runs compared in $WORK: $((${#RUNS[@]} - FAILED)) identical, $FAILED differ"
[ "$FAILED" = 0 ]
