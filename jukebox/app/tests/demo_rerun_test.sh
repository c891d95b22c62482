#!/usr/bin/env bash
# scripts/demo.sh run again keeps its library (a playlist saved meanwhile is still there), takes another
# port and folder by option, maps a folder of music as drive M:, moves the zones to the sound device a
# run names (and keeps them there on a run that names none), writes a log setting the Logs page accepts,
# and starts afresh only when asked.
#   demo_rerun_test.sh <source folder> <build folder>
set -euo pipefail
top=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; tail -20 "$work/run.out" >&2 || true; exit 1; }
source "$(dirname "$0")/demo_support.sh"
demo_run() {  # arguments of demo.sh
  QH_SKIP_SETUP=1 QH_SKIP_BUILD=1 QH_BUILD_DIR="$build" bash "$top/scripts/demo.sh" --dir "$work/demo" \
    --stop-after-startup "$@" > "$work/run.out" 2>&1 || fail "demo.sh $* ended with $?"
  grep -q "Tonebarn: started; stopping as asked" "$work/run.out" || fail "demo.sh $*: the jukebox did not start"
}
# The jukebox of the last run listened on the control port it was given.
listened() {
  [ "$(times_listened "$1" "$work/demo/startdir/Logs")" -gt 0 ] || fail "the jukebox did not listen on port $1"
}
database="$work/demo/D/Quaverhouse/Quaverhouse.qhd"
playlists() { sqlite3 "$database" "select count(*) from PlaylistDetail where PlaylistName = 'Kept';"; }
setting() { grep "^\"$1\"=" "$work/demo/registry.txt" | cut -d= -f2-; }
zones_on() {  # device: both zones of the demo's store play on it, under their own names
  [ "$(setting Zone1)|$(setting Zone2)" = "\"$1\"|\"$1\"" ] || fail "the zones are on $(setting Zone1) and $(setting Zone2), not $1"
  [ "$(setting ZoneDesc1)|$(setting ZoneDesc2)" = '"Bar"|"Terrace"' ] || fail "the zones are named $(setting ZoneDesc1) and $(setting ZoneDesc2)"
  grep -q "zone 1 plays on $1)" "$work/run.out" || fail "the demo did not say that zone 1 plays on $1"
}

port=$(free_port)
demo_run --port "$port"
[ "$(setting SocketNumber)" = "dword:$(printf '%08x' "$port")" ] || fail "the port $port is not the setting"
listened "$port"
zones_on "Null Audio Device"
# The log is on with a folder that exists and is long enough for the Logs page.
[ "$(setting ErrorLog)" = "dword:00000001" ] || fail "the demo's log is off"
log_path=$(setting ErrorLogPath | tr -d '"' | sed 's/\\\\/\//g')
[ "${#log_path}" -ge 3 ] || fail "the log path '$log_path' is refused by the Logs page"
[ -d "$log_path" ] || fail "the log path $log_path names no folder"
ls "$log_path"/*.log > /dev/null 2>&1 || fail "no log was written into $log_path"
# What a guest saves while the demo runs.
sqlite3 "$database" "insert into PlaylistDetail (PlaylistName, PlaylistSequenceNum, SongID) values ('Kept', 1, 1);"

mkdir -p "$work/My Music"
port=$(free_port)
# The machine's default output is SDL's dummy driver here.
device="Default DirectSound Device"
QH_DEMO_MUSIC="$work/My Music" QH_DEMO_DEVICE="$device" SDL_AUDIODRIVER=dummy demo_run --port "$port"
grep -q "Keeping the demo library" "$work/run.out" || fail "the second run did not keep the library"
[ "$(playlists)" = 1 ] || fail "the saved playlist was lost"
[ "$(setting SocketNumber)" = "dword:$(printf '%08x' "$port")" ] || fail "the second port is not the setting"
listened "$port"
grep -qP "^M\t$work/My Music\t" "$work/demo/drives.txt" || fail "the music folder is not drive M:"
grep -qxF "== Moving the zones of the demo library to $device (QH_DEMO_DEVICE)" "$work/run.out" ||
  fail "the run did not say that it moves the zones"
grep -qxF "  zone 2 (Terrace): $device, before Null Audio Device" "$work/run.out" || fail "the run did not say what zone 2 was on"
zones_on "$device"
# A run that names no device keeps the one the zones are on.
SDL_AUDIODRIVER=dummy demo_run --port "$port"
grep -q "Moving the zones" "$work/run.out" && fail "a run without QH_DEMO_DEVICE moved the zones"
zones_on "$device"

demo_run --fresh --port "$port"
listened "$port"
[ "$(playlists)" = 0 ] || fail "--fresh kept the old library"
grep -q '^M' "$work/demo/drives.txt" && fail "drive M: stayed without QH_DEMO_MUSIC"
zones_on "Null Audio Device"
echo "demo re-run: library kept, port and folder taken, music mapped, zones moved to a named device, fresh start on request"
