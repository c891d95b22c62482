#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# every GoogleTest program once as a whole (all its tests in one process, so a test that leaves the
# process changed for the next fails; leaks are looked for at each program's exit), beside CTest's other
# tests (scripts, peers, the structure checks); and fails on a skip no one expected
# (scripts/expected-skips.txt). Arguments go to CTest: a run that selects tests (-R, -L, ...) runs each
# chosen test in a process of its own instead, and looks for leaks at the end of each. QH_TEST_JOBS bounds
# the build's jobs (the processors by default); the tests run two per job side by side: many of them wait
# part of their time on the programs, displays, peers and timers they drive, and a second test keeps the
# processor busy through those waits.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" --tests
build="${QH_TEST_BUILD_DIR:-$top/build-asan}"
jobs="${QH_TEST_JOBS:-$(nproc)}"
test_jobs=$((2 * jobs))
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=ON -DQH_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
# The tests start python3 by name (their peers, stand-in devices and checks), a few hundred times in a
# run. They run the system's interpreter, the one the set-up's Debian packages (python3-mutagen, ...)
# serve: a version manager's shim found first in PATH (pyenv's) runs a dozen shell processes before
# each, ten times the processor time of the interpreter's own start.
if [ -x /usr/bin/python3 ]; then
  mkdir -p "$build/test-path"
  ln -sfn /usr/bin/python3 "$build/test-path/python3"
  export PATH="$build/test-path:$PATH"
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:${LSAN_OPTIONS:-}"
cd "$build"
selected=0
for arg in "$@"; do
  case "$arg" in -R|-E|-L|-LE|-I|--tests-regex|--exclude-regex|--label-regex|--label-exclude|--tests-information) selected=1 ;; esac
done
# Every step runs, whatever an earlier one found; the script fails at the end if any step failed.
failed=()
rm -rf "$build/whole-results"
if [ "$selected" = 1 ]; then
  ctest --output-on-failure -j "$test_jobs" --output-junit "$build/ctest-results.xml" "$@" || failed+=("ctest")
else
  # The tests CTest lists one by one from the GoogleTest programs (labelled gtest/...) run in their
  # programs' whole runs (whole.<program>), side by side with the other tests under one job limit.
  ctest --output-on-failure -j "$test_jobs" --output-junit "$build/ctest-results.xml" -LE '^gtest/' "$@" ||
    failed+=("ctest")
fi
shopt -s nullglob
python3 "$top/scripts/check-skips.py" "$top/scripts/expected-skips.txt" "$build/ctest-results.xml" \
  "$build"/whole-results/*.xml || failed+=("unexpected skips")
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
