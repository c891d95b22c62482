#!/usr/bin/env bash
# Configures, each in a folder of its own, every build configuration the README and the scripts use, so
# that none of them can break unseen: a configuration is what a user's first command meets.
# QH_TEST_HOOKS (the tests' stops at named steps) follows QH_BUILD_TESTS unless given: the demo's and the
# benchmarks' programs carry no hook (scripts/check-release-programs.sh); forced on without the tests, it
# makes programs that check shows failing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
configurations=(
  "demo (scripts/demo.sh)|-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_BUILD_TESTS=OFF -DQH_BUILD_BENCH=OFF"
  "README step 1 (cmake -S . -B build -G Ninja)|"
  "tests (scripts/test.sh)|-DCMAKE_BUILD_TYPE=Debug -DQH_SANITIZE=ON -DQH_BUILD_BENCH=OFF"
  "benchmarks (bench/all-figures.sh and the bench run scripts)|-DCMAKE_BUILD_TYPE=Release -DQH_BUILD_BENCH=ON -DQH_BUILD_TESTS=OFF"
  "benchmarks with tests (bench/netlib/run.sh)|-DCMAKE_BUILD_TYPE=Release -DQH_BUILD_BENCH=ON"
  "programs with the test hooks, without the tests|-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_BUILD_TESTS=OFF -DQH_BUILD_BENCH=OFF -DQH_TEST_HOOKS=ON"
)
work=$(mktemp -d /tmp/qh-configurations-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for entry in "${configurations[@]}"; do
  name=${entry%%|*}
  read -r -a options <<< "${entry#*|}"
  folder="$work/build"
  rm -rf "$folder"
  if cmake -S "$top" -B "$folder" -G Ninja "${options[@]}" > "$work/log" 2>&1; then
    echo "configure: $name: ok"
  else
    echo "configure: $name: FAILED (cmake ${options[*]})" >&2
    grep -A4 'CMake Error' "$work/log" | head -20 >&2
    failed=1
  fi
done
exit "$failed"
