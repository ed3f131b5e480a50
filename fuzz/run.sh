#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for a number of
# seconds on its seed corpus.
#
#   fuzz/run.sh TARGET SECONDS [more libFuzzer options]
#
# TARGET is haplotype_reader, genotype_reader, driver or run_on_data. New inputs found are
# kept in build-fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET are only
# read); a crash, a hang (an input running longer than 10 seconds) or a
# sanitizer report stops the run and leaves the input in build-fuzz/artifacts/.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 haplotype_reader|genotype_reader|driver|run_on_data SECONDS [libFuzzer options]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QM_FUZZ_BUILD:-$root/build-fuzz}"

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target "fuzz_$target" -j2 >/dev/null

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/fuzz_$target" "$corpus" "$root/fuzz/corpus/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
