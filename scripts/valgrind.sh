#!/usr/bin/env bash
# Runs every test binary under valgrind memcheck, and the installed programs
# that the end-to-end tests start under memcheck too. Slow; not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/valgrind
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j "${JOBS:-2}"
cmake --install "$dir" --prefix "$dir/test-install" >/dev/null

status=0
while IFS= read -r test; do
  case "$test" in
    *e2e_test)
      echo "== $test (programs under memcheck)"
      QUORVEL_TEST_VALGRIND=1 "$test" --gtest_brief=1 || status=1 ;;
    *)
      echo "== $test"
      valgrind --quiet --leak-check=full --error-exitcode=99 \
        "$test" --gtest_brief=1 || status=1 ;;
  esac
done < <(find "$dir" -type f -name '*_test' -perm -u+x | sort)
[ $status -eq 0 ] && echo "== valgrind: clean" || echo "== valgrind: FAILURES"
exit $status
