#!/usr/bin/env bash
# Checks that the programs of a build without the test hooks carry none: a test's way to stop a program at
# a named step (an environment variable QH_<work>_STOP_AT, platform/core/StopAtStepForTest.h) must not be
# in a program a user runs. Every program and shared module of the build's bin folder is read with
# strings; the check fails naming each program and each hook it carries, and fails as well when the folder
# holds no program (nothing checked is no pass).
#
#   check-release-programs.sh [build folder]      the build folder is build/ of the tree unless given
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bin=$build/bin
if ! command -v strings > /dev/null; then
  echo "check-release-programs: strings (binutils) is missing" >&2
  exit 2
fi
if [ ! -d "$bin" ]; then
  echo "check-release-programs: $bin is no folder; build the programs first" >&2
  exit 2
fi
checked=0
failed=0
for file in "$bin"/*; do
  [ -f "$file" ] || continue
  # Programs and shared modules alike are ELF files; the resources beside them are not read.
  head -c 4 "$file" | cmp -s - <(printf '\177ELF') || continue
  checked=$((checked + 1))
  hooks=$(strings -a "$file" | { grep -oE 'QH_[A-Z0-9_]*STOP_AT' || true; } | sort -u | tr '\n' ' ')
  if [ -n "$hooks" ]; then
    echo "check-release-programs: $(basename "$file") carries the test hooks ${hooks% }" >&2
    failed=1
  fi
done
if [ "$checked" = 0 ]; then
  echo "check-release-programs: $bin holds no program" >&2
  exit 2
fi
if [ "$failed" != 0 ]; then
  echo "check-release-programs: the programs of $build were built with the test hooks (QH_TEST_HOOKS);" \
       "a build without the tests leaves them out" >&2
  exit 1
fi
echo "check-release-programs: no test hook in $bin (programs checked: $checked)"
