#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# each test in a process of its own (CTest), then every test program once as a whole, and fails on a
# skip no one expected (scripts/expected-skips.txt). Arguments go to CTest; a run that selects tests
# (-R, -L, ...) leaves the whole programs out. QH_TEST_JOBS bounds the build's jobs (the processors by
# default); the tests run two per job side by side: many of them wait part of their time on the programs,
# displays, peers and timers they drive, and a second test keeps the processor busy through those waits.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" --tests
build="${QH_TEST_BUILD_DIR:-$top/build-asan}"
jobs="${QH_TEST_JOBS:-$(nproc)}"
test_jobs=$((2 * jobs))
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=ON -DQH_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:${LSAN_OPTIONS:-}"
cd "$build"
# Every step runs, whatever an earlier one found; the script fails at the end if any step failed.
failed=()
ctest --output-on-failure -j "$test_jobs" --output-junit "$build/ctest-results.xml" "$@" || failed+=("ctest")
python3 "$top/scripts/check-skips.py" "$build/ctest-results.xml" "$top/scripts/expected-skips.txt" ||
  failed+=("unexpected skips")
selected=0
for arg in "$@"; do
  case "$arg" in -R|-E|-L|-LE|-I|--tests-regex|--exclude-regex|--label-regex|--label-exclude|--tests-information) selected=1 ;; esac
done
if [ "$selected" = 0 ]; then
  # A test that passes only in a process of its own (it leaves the process changed for the next test)
  # fails here. The programs run side by side, each within 30 minutes.
  python3 "$top/scripts/run-whole-test-programs.py" "$build" --jobs "$test_jobs" --limit 1800 || failed+=("whole programs")
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
