#!/usr/bin/env bash
# The README's first command, scripts/demo.sh in the build's own demo folder, run to the end of start-up
# on the build's programs: on a free port (another jukebox or test may hold the usual one), and the
# jukebox listens on it (a start-up that could not bind its control port is no start). The port is given
# with a leading zero, as a user may type it: it is read in base 10, stored and listened on as that number.
# Ports that are no port are refused before anything is built or started.
#   demo_starts_test.sh <source folder> <build folder>
set -euo pipefail
top=$1
build=$2
source "$(dirname "$0")/demo_support.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*" >&2; tail -30 "$out" >&2; exit 1; }
for bad in 0 00 32768 99999999999999999999 12x -5 ''; do
  status=0
  # A port taken for a good one would start the jukebox: the time limit ends it and the test fails.
  QH_SKIP_SETUP=1 QH_SKIP_BUILD=1 QH_BUILD_DIR="$build" timeout 60 bash "$top/scripts/demo.sh" --port "$bad" > "$out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "--port '$bad' ended with $status, not 2"
  grep -q "the port must be a number from 1 to 32767" "$out" || fail "--port '$bad' was not refused in words"
done
port=$(free_port)
logs="$build/demo/startdir/Logs"
before=$(times_listened "$port" "$logs")
QH_SKIP_SETUP=1 QH_SKIP_BUILD=1 QH_BUILD_DIR="$build" bash "$top/scripts/demo.sh" --stop-after-startup --port "0$port" \
  > "$out" 2>&1 || fail "demo.sh ended with $?"
grep -q "Tonebarn: started; stopping as asked" "$out" || fail "the jukebox did not start"
[ "$(times_listened "$port" "$logs")" -gt "$before" ] || fail "the jukebox did not listen on its port $port"
grep -q "^\"SocketNumber\"=dword:$(printf '%08x' "$port")\$" "$build/demo/registry.txt" ||
  fail "the store does not hold port $port: $(grep SocketNumber "$build/demo/registry.txt")"
echo "demo: started on the build's programs and listened on port $port"
