#!/usr/bin/env bash
# The README's restore, as a venue does it, on the build's own programs:
#   - the library at the venue: the demo library of scripts/demo.sh, with a second storage volume (the
#     state the Storage page and files moved there leave: six songs on the drive's QHVolume folder);
#   - backed up with the programs stopped by the README's command (the library folder, the settings store
#     and the controller's config) and the QHVolume folder; then the old disks go (a new machine: another
#     drive table, new serials);
#   - put back with the README's own commands, the QHVolume folder at the top of another drive. The
#     README's commands run as they stand there, in a home folder and a checkout of this test's, with
#     this test's folder for the backup's;
#   - the jukebox refuses to start until Ledgerkeep points the library at its new place, which is done
#     by keys on a private X display (Xvfb, xdotool) as the README's steps say: Change PRIMARY location,
#     Update storage location once for the library's own volume and once for the storage volume, Check
#     Database (its report finds every song's file);
#   - then a song of each volume plays over the control port on the null device.
#   readme_restore_test.sh <bin folder>
set -euo pipefail
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
command -v sqlite3 > /dev/null || { echo "FAIL: sqlite3 is missing (scripts/packages-test.txt)" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/first_run_support.sh"

signed() { echo $(( $1 >= 0x80000000 ? $1 - 0x100000000 : $1 )); }  # a serial as the database stores it
old_primary=0xDE30D15C  # the demo's drive D:
old_storage=0x51A6E001
new_primary=0x4E3A0001
new_storage=0x7D150002

# ---- The library at the venue.
QH_SKIP_SETUP=1 QH_SKIP_BUILD=1 QH_BUILD_DIR="$bin/.." bash "$top/scripts/demo.sh" --dir "$work/demo" \
  --stop-after-startup --port "$port" > "$work/demo.out" 2>&1 || fail "demo.sh ended with $?"
grep -q "Tonebarn: started; stopping as asked" "$work/demo.out" || fail "the demo jukebox did not start"
library=$work/demo/D/Quaverhouse
[ "$(sqlite3 "$library/Quaverhouse.qhd" "select count(*) from Songs where SongVolser = $(signed $old_primary);")" = 12 ] ||
  fail "the demo's songs are not on its drive D:"
mkdir -p "$work/demo/S/QHVolume/Songs" "$work/demo/S/QHVolume/Covers"
for id in $(seq 7 12); do
  mv "$library/Songs/$(printf 'Song%010d.mp3' "$id")" "$work/demo/S/QHVolume/Songs/"
  mv "$library/Covers/$(printf 'Cover%010d.jpg' "$id")" "$work/demo/S/QHVolume/Covers/"
done
sqlite3 "$library/Quaverhouse.qhd" "insert into VolserList values ($(signed $old_storage), 'S', 'STORE', 'QHVolume', 0, 0);
  update Songs set SongVolser = $(signed $old_storage) where SongID >= 7;"

# The README's commands as they stand there: the backup's (in its text) and the restore's (its block).
readme_commands() {  # "backup" or "restore"
  python3 - "$top/README.md" "$1" <<'README'
import re, sys
text = open(sys.argv[1]).read()
restore = text[text.index("**Restore.**"):]
if sys.argv[2] == "backup":
    print(re.search(r"for a backup made with `([^`]*)`", restore.replace("\n", " ")).group(1))
else:
    block = re.search(r"\n\n((?:    .*\n)+)", restore).group(1)
    print("".join(line[4:] + "\n" for line in block.splitlines()), end="")
README
}
# Run in a checkout with its build (its start directory `startdir`) and a home folder, whose settings
# store is the README's set-up's; the backup's folder is this test's.
run_readme() {  # commands, checkout, home, output file
  (cd "$2" && env -u QH_REGISTRY -u XDG_CONFIG_HOME HOME="$3" bash -euo pipefail -c "${1//\/media\/backup/$work/backup}") \
    > "$4" 2>&1 || fail "the README's commands failed: $1: $(cat "$4")"
}
checkout() {  # folder, start directory: a checkout whose build has the build's programs and that start directory
  mkdir -p "$1/build"
  ln -s "$bin" "$1/build/bin"
  ln -s "$2" "$1/build/startdir"
}

# ---- The backup, with the programs stopped, as the README has it: the venue's home folder holds the
# library (the demo's drive D:) and the settings store, its checkout the controller's config; and each
# further storage volume's QHVolume folder. Then the old disks are gone.
mkdir -p "$work/backup" "$work/demo/D/.config/quaverhouse" "$work/venue-startdir"
cp "$work/demo/registry.txt" "$work/demo/D/.config/quaverhouse/registry"
cp -a "$bin/../startdir/config" "$work/venue-startdir/"
checkout "$work/venue" "$work/venue-startdir"
commands=$(readme_commands backup) || fail "the README's restore names no backup command"
run_readme "$commands" "$work/venue" "$work/demo/D" "$work/backup.out"
cp -a "$work/demo/S/QHVolume" "$work/backup/"
rm -rf "$work/demo" "$work/venue" "$work/venue-startdir"

# ---- The new machine: the home folder and a second disk, each a drive with a serial of its own.
mkdir -p "$work/home" "$work/T"
printf 'H\t%s\t%08X\tHOME\tfixed\nT\t%s\t%08X\tDISK2\tfixed\n' "$work/home" $((new_primary)) "$work/T" $((new_storage)) > "$QH_DRIVES"
rm -rf "$work/startdir/config"
checkout "$work/checkout" "$work/startdir"
commands=$(readme_commands restore) || fail "the README's restore has no commands"
run_readme "$commands" "$work/checkout" "$work/home" "$work/restore.out"
cp -a "$work/backup/QHVolume" "$work/T/"
export QH_REGISTRY=$work/home/.config/quaverhouse/registry
[ -f "$work/home/Quaverhouse/Quaverhouse.qhd" ] || fail "the library was not put back in the home folder"
[ -f "$work/startdir/config/project.xml" ] || fail "the controller's config was not put back"
grep -aq "$bin/Quillmark.so" "$QH_REGISTRY" || fail "the log writer is not registered in the restored store"

# ---- Before Ledgerkeep: the library is not where the settings say, and the jukebox ends at once with 1.
code=0
(cd "$work/startdir" && QH_SOUND=none exec "$bin/Tonebarn") > "$work/refused.out" 2>&1 || code=$?
[ "$code" = 1 ] || fail "the jukebox on the library not yet pointed at ended with $code, not 1"

# ---- Ledgerkeep, by keys.
start_display
(cd "$work/checkout" && QH_DISPLAY=sdl SDL_VIDEODRIVER=x11 exec build/bin/Ledgerkeep) > "$work/ledgerkeep.out" 2>&1 &
pid=$!
admin='^Quaverhouse Administrator$'
find_window "$admin" 60 > /dev/null || fail "Ledgerkeep showed no window"
# Step 1: Change PRIMARY location.
press_in "$admin" p
find_window '^Open$' 30 > /dev/null || fail "the key P opened no chooser"
press_in '^Open$' Tab Tab
type_text 'H:\Quaverhouse\Quaverhouse.qhd'
press_in '^Open$' Return
window_gone '^Open$' 30 || fail "the chooser stayed open"
setting_becomes SongDbPath '"SongDbPath"="H:\\Quaverhouse"' 30 || fail "SongDbPath is $(setting SongDbPath)"
# Step 2: Update storage location, once for each volume.
update_volume() {  # Volser typed on the left, Volser typed on the right
  press_in "$admin" u
  find_window '^Update Storage Volume$' 30 > /dev/null || fail "the key U opened no Update Storage Volume"
  press_in '^Update Storage Volume$' alt+p
  type_text "$1"
  press alt+l
  type_text "$2"
  press alt+u
  answer_yes "Update from $1 to $2"
  press_in '^Update Storage Volume$' Escape
  window_gone '^Update Storage Volume$' 30 || fail "Update Storage Volume stayed open"
}
database=$work/home/Quaverhouse/Quaverhouse.qhd
songs_on() { sqlite3 "$database" "select group_concat(SongID) from (select SongID from Songs where SongVolser = $(signed "$1") order by SongID);"; }
update_volume DE30 4E3A
[ "$(songs_on $new_primary)" = "1,2,3,4,5,6" ] || fail "the library's own songs are not on H: but on $(songs_on $old_primary)"
update_volume 51A6 7D15
[ "$(songs_on $new_storage)" = "7,8,9,10,11,12" ] || fail "the storage volume's songs are not on T:"
# Step 3: Check Database; its report finds every file. No question follows a check without errors.
report=$work/home/Quaverhouse/DbCheck.txt
press_in "$admin" c
deadline=$((SECONDS + 60))
until grep -aq 'End of Quaverhouse Database Check' "$report" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.1
done
grep -aq 'End of Quaverhouse Database Check' "$report" 2>/dev/null || fail "the check wrote no whole report within 60 s"
tr -d '\r' < "$report" | grep -A1 'Searching for Song entries with no physical file' | grep -qxF '**No Records Found**' ||
  fail "the check misses song files: $(cat "$report")"
grep -aq 'Total Errors Detected 0' "$report" || fail "the check found errors: $(cat "$report")"
press_in "$admin" x
wait_end Ledgerkeep Exit 30

# ---- The jukebox plays a song of each volume.
start played
play_song played 0 1
play_song played 1 7
stop_with played TERM
echo "README restore: put back with the README's commands, refused until re-pointed, both volumes re-pointed and checked by keys in Ledgerkeep, a song of each played"
