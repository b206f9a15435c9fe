#!/usr/bin/env bash
# Builds and runs every test twice: a Release build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Both go through CTest.
# Where clang is installed, every libFuzzer target then runs for a few
# seconds (FUZZ_SECONDS, default 3) over its seeds and what it finds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== Release build and tests"
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
  -DQUORVEL_WERROR=ON

if command -v clang++ >/dev/null; then
  echo "== libFuzzer targets, ${FUZZ_SECONDS:-3} seconds each"
  bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-3}"
else
  echo "== no clang++: the libFuzzer targets are not run"
fi
echo "== all tests passed"
