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
# A configure is one process that mostly waits on pkg-config and compiler checks it starts one after
# another: the configurations run side by side, as many at a time as there are processors, each in a
# folder of its own, and are told in the order above.
configure() {  # <number> <options...>
  local number="$1"
  shift
  if cmake -S "$top" -B "$work/build$number" -G Ninja "$@" > "$work/log$number" 2>&1; then
    echo ok > "$work/status$number"
  else
    echo failed > "$work/status$number"
  fi
  rm -rf "$work/build$number"
}
at_once=$(nproc)
for number in "${!configurations[@]}"; do
  read -r -a options <<< "${configurations[$number]#*|}"
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  configure "$number" "${options[@]}" &
done
wait
failed=0
for number in "${!configurations[@]}"; do
  entry=${configurations[$number]}
  name=${entry%%|*}
  if [ "$(cat "$work/status$number" 2>/dev/null)" = ok ]; then
    echo "configure: $name: ok"
  else
    echo "configure: $name: FAILED (cmake ${entry#*|})" >&2
    grep -A4 'CMake Error' "$work/log$number" | head -20 >&2
    failed=1
  fi
done
exit "$failed"
