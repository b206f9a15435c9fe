#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for the
# given time, one after another, then prints a table of executions, time
# and result per target. Corpora that a run grows, and any crash, timeout or
# leak input, are kept in build/fuzz/work/; the seeds in fuzz/corpus/ are
# only read.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# A target that finds a fault fails the script; its input is
# build/fuzz/work/<target>-crash-* (or -timeout-, -leak-, -oom-): reproduce
# with build/fuzz/fuzz/<target> <input>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
dir=$root/build/fuzz
work=$dir/work

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$dir" -j "${JOBS:-2}" >/dev/null
mkdir -p "$work"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
rows=()
while read -r name seeds; do
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  mkdir -p "$work/$name"
  log=$work/$name.log
  start=$(date +%s.%N)
  result=ok
  # -timeout: an input that takes longer counts as a hang.
  "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "$work/$name" "$seeds" >"$log" 2>&1 ||
    result="FAILED (see $log)"
  end=$(date +%s.%N)
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  [ "$result" = ok ] || failed=1
  took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
  rows+=("$(printf '%-28s %12s %8s  %s' "$name" "${execs:-?}" "$took" "$result")")
done <"$dir/fuzz/fuzzers.txt"

printf '%-28s %12s %8s  %s\n' target executions seconds result
printf '%s\n' "${rows[@]}"
exit $failed
