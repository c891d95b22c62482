#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# each test in a process of its own (CTest), then every test program once as a whole, and fails on a
# skip no one expected (scripts/expected-skips.txt). Leaks are looked for at the end of each whole
# program. Arguments go to CTest; a run that selects tests (-R, -L, ...) leaves the whole programs out and
# looks for leaks at the end of each test instead. QH_TEST_JOBS bounds the build's jobs (the processors by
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
selected=0
for arg in "$@"; do
  case "$arg" in -R|-E|-L|-LE|-I|--tests-regex|--exclude-regex|--label-regex|--label-exclude|--tests-information) selected=1 ;; esac
done
# What the address sanitizer looks for once per process costs every one-test run of CTest: the leak
# scan at each exit is about a sixth of a GoogleTest test's processor time, the check for globals
# defined twice a quarter of a start. When every program runs whole below, with both looked for, the
# one-test runs leave them out (the flags file cmake/QhProject.cmake names, read after ASAN_OPTIONS);
# a run of chosen tests looks for them in each.
sanitizer_flags=$(sed -n 's/^QH_GTEST_SANITIZER_FLAGS:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -z "$sanitizer_flags" ]; then
  echo "test.sh: $build/CMakeCache.txt names no QH_GTEST_SANITIZER_FLAGS" >&2
  exit 2
fi
trap 'rm -f "$sanitizer_flags"' EXIT
if [ "$selected" = 0 ]; then
  echo "detect_leaks=0:detect_odr_violation=0" > "$sanitizer_flags"
else
  rm -f "$sanitizer_flags"
fi
# Every step runs, whatever an earlier one found; the script fails at the end if any step failed.
failed=()
ctest --output-on-failure -j "$test_jobs" --output-junit "$build/ctest-results.xml" "$@" || failed+=("ctest")
rm -f "$sanitizer_flags"
python3 "$top/scripts/check-skips.py" "$build/ctest-results.xml" "$top/scripts/expected-skips.txt" ||
  failed+=("unexpected skips")
if [ "$selected" = 0 ]; then
  # A test that passes only in a process of its own (it leaves the process changed for the next test)
  # fails here. The programs run side by side, each within 30 minutes.
  python3 "$top/scripts/run-whole-test-programs.py" "$build" --jobs "$test_jobs" --limit 1800 || failed+=("whole programs")
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
