#!/usr/bin/env bash
# The README's first command, scripts/demo.sh in the build's own demo folder, run to the end of start-up
# on the build's programs: on a free port (another jukebox or test may hold the usual one), and the
# jukebox listens on it (a start-up that could not bind its control port is no start).
#   demo_starts_test.sh <source folder> <build folder>
set -euo pipefail
top=$1
build=$2
source "$(dirname "$0")/demo_support.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*" >&2; tail -30 "$out" >&2; exit 1; }
port=$(free_port)
logs="$build/demo/startdir/Logs"
before=$(times_listened "$port" "$logs")
QH_SKIP_SETUP=1 QH_SKIP_BUILD=1 QH_BUILD_DIR="$build" bash "$top/scripts/demo.sh" --stop-after-startup --port "$port" \
  > "$out" 2>&1 || fail "demo.sh ended with $?"
grep -q "Tonebarn: started; stopping as asked" "$out" || fail "the jukebox did not start"
[ "$(times_listened "$port" "$logs")" -gt "$before" ] || fail "the jukebox did not listen on its port $port"
echo "demo: started on the build's programs and listened on port $port"
