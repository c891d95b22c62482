#!/usr/bin/env bash
# No uploaded song is lost when the real jukebox is ended with kill -9 during uploads and merges. Songs
# (made with sox and lame, each with its song document) go up with curl as the recorder sends them; the
# key Z on a private X display (Xvfb, xdotool) starts the merge. First the program is stopped at each
# named step of storing a song (QH_SONG_STORE_STOP_AT) and of a merge (QH_MERGE_STOP_AT) and killed
# there, then killed at random moments while uploads and merges run. After every kill each song whose
# upload was answered OK must be in the library with its own file or still wait whole in the upload
# folder; after every start, when start-up has removed and mended what a kill left, no song row may
# lack its file, no song file its row, no work file may be left and the library passes its check. A last clean merge must then hold every
# song in the library, with its file, and leave no song file waiting.
#   merge_kill_test.sh <bin folder> [random kills]
set -euo pipefail
bin=$(cd "$1" && pwd)
kills=${2:-20}
source "$(dirname "${BASH_SOURCE[0]}")/first_run_support.sh"
jukebox_args=(1)

# ---- The library (one song made with sox and lame), the control port, the display.
make_songs 1
(cd "$work/startdir" && "$bin/qh_make_demo_library" 'D:\Quaverhouse' 'D:\Music') > "$work/library.out" 2>&1 || fail "library: $(cat "$work/library.out")"
"$bin/qhregsvr" /s "$bin/Quillmark.so"
sed -i "s/^\"SocketNumber\"=dword:.*/\"SocketNumber\"=dword:$(printf '%08x' "$port")/" "$QH_REGISTRY"
database=$work/D/Quaverhouse/Quaverhouse.qhd
uploads=$work/D/Quaverhouse/Uploads
[ -f "$database" ] || fail "no library at $database"
start_display

# ---- The songs to upload: an MP3 and a song document each, told apart by their GUIDs.
songs=$((10 + 14 * kills))  # two for each kill point that merges, 14 for each random kill
mkdir -p "$work/up"
for i in $(seq "$songs"); do
  sox -q -n -r 44100 -c 2 -t wav - synth 1 sine $((200 + 7 * i)) vol 0.5 | lame --quiet -b 64 - "$work/up/k$i.mp3"
  printf '<?xml version="1.0" encoding="iso-8859-1"?>\n<QHSong Version="4.0">\n<SongName>Kill %d</SongName>\n<SongArtist>The Testers</SongArtist>\n<SongGUID>{6B1E0C2A-0000-4000-8000-%012d}</SongGUID>\n</QHSong>\n' \
    "$i" "$i" > "$work/up/k$i.xml"
done
: > "$work/uploaded"  # the songs whose two uploads were answered OK
next_song=1
songs_dir=$work/D/Quaverhouse/Songs

# ---- What the checks read, each with one process however many songs there are: the checks run after
# every start and every kill over every song uploaded so far, and on a loaded machine a process per
# song and check made the test's time grow with the square of its songs.
existing() {  # paths (globs expanded): sets `found` to those that exist
  local path
  found=()
  for path in "$@"; do [ -e "$path" ] && found+=("$path"); done
  return 0
}
read_sums() {  # files: sets sum[path] to each one's MD5 sum
  local line
  sum=()
  [ $# -gt 0 ] || return 0
  while read -r line; do sum[${line#*  }]=${line%%  *}; done < <(md5sum -- "$@" 2>/dev/null || true)
}
declare -A sum upsum row_of_song
read_sums "$work"/up/k*.mp3
for i in $(seq "$songs"); do
  upsum[$i]=${sum[$work/up/k$i.mp3]:-}
  [ -n "${upsum[$i]}" ] || fail "song $i: sox and lame made no MP3"
done

# Uploads song i (its document, then its MP3) as the recorder does; OK only when both were answered 200.
upload_song() {
  local part reply
  for part in xml mp3; do
    reply=$(curl -s -i -m 30 -T "$work/up/k$1.$part" "http://127.0.0.1:$port/k$1.$part" 2>/dev/null) || return 1
    [[ $'\n'$reply == *$'\n'"HTTP/1.1 200"* ]] || return 1
  done
  echo "$1" >> "$work/uploaded"
}
# Uploads the songs not yet answered OK up to song `last`, one after another.
upload_up_to() {
  local i
  local -A answered=()
  while read -r i; do answered[$i]=1; done < "$work/uploaded"
  for ((i = 1; i <= $1; i++)); do [ -n "${answered[$i]:-}" ] || upload_song "$i" || true; done
}

# The library's row of each uploaded song i: row_of_song[i] (none when it has none; fails on two); the
# sums of the song files and of the files waiting in the upload folder.
read_library() {  # what happened
  local text guid id i
  row_of_song=()
  text=$(sqlite3 "$database" "select SongGUID, SongID from Songs where SongGUID like '{6B1E0C2A-%';") \
    || fail "$1: the library could not be read"
  while IFS='|' read -r guid id; do
    [ -n "$guid" ] || continue
    i=$((10#${guid:25:12}))
    [ -z "${row_of_song[$i]:-}" ] || fail "$1: song $i has more than one row: ${row_of_song[$i]} $id"
    row_of_song[$i]=$id
  done <<<"$text"
  existing "$songs_dir"/*.mp3 "$uploads"/*.mp3
  read_sums "${found[@]}"
}
file_in_place() {  # song, row (after read_library)
  local name
  printf -v name 'Song%010d.mp3' "$2"
  [ "${sum[$songs_dir/$name]:-}" = "${upsum[$1]}" ]
}
waiting() { [ -f "$uploads/k$1.xml" ] && [ "${sum[$uploads/k$1.mp3]:-}" = "${upsum[$1]}" ]; }
# Every song answered OK is in the library with its file, or waits whole in the upload folder; with
# `strict` (after start-up) no row lacks its file.
check_songs() {  # what happened, strict
  local i row
  read_library "$1"
  while read -r i; do
    row=${row_of_song[$i]:-}
    if [ -n "$row" ] && file_in_place "$i" "$row"; then continue; fi
    if [ -n "$row" ] && [ "$2" = strict ]; then fail "$1: song $i (row $row) has no file after start-up"; fi
    waiting "$i" || fail "$1: song $i is lost (row '${row}', upload folder: $(ls "$uploads" | tr '\n' ' '))"
  done < "$work/uploaded"
}

# What a kill may never leave once start-up has run: a work file in Songs, a song file without its row,
# a row of a managed song without its file; and the library passes the engine's integrity check.
check_library() {  # what happened
  local songs=$songs_dir name id text
  local -A rows=()
  existing "$songs"/.[!.]* "$songs"/..?*
  [ ${#found[@]} = 0 ] || fail "$1: work files left in Songs: ${found[*]##*/}"
  text=$(sqlite3 "$database" "select SongID from Songs;") || fail "$1: the library could not be read"
  for id in $text; do rows[$id]=$((${rows[$id]:-0} + 1)); done
  existing "$songs"/*
  for name in "${found[@]##*/}"; do
    [[ $name =~ ^Song0*([0-9]+)\.(mp3|wav)$ ]] || continue
    [ "${rows[${BASH_REMATCH[1]}]:-0}" = 1 ] || fail "$1: the song file $name has no row"
  done
  text=$(sqlite3 "$database" "select SongID from Songs where SongCompression = 'R';") || fail "$1: the library could not be read"
  for id in $text; do
    printf -v name 'Song%010d.mp3' "$id"
    [ -f "$songs/$name" ] || fail "$1: row $id has no song file"
  done
  [ "$(sqlite3 "$database" 'pragma integrity_check;')" = ok ] || fail "$1: the library fails its integrity check"
}

merges_done() { log_text | grep -c 'Upload processing complete' || true; }
merges_begun() { log_text | grep -c 'Checking for uploaded files' || true; }
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ]; }
kill_now() {  # ends the jukebox with kill -9 and reaps it
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
wait_stopped() {  # name: the program stops itself at its step within 60 s
  local deadline=$((SECONDS + 60))
  while ! stopped "$pid"; do
    kill -0 "$pid" 2>/dev/null || fail "$1: the jukebox ended instead of stopping at its step"
    [ "$SECONDS" -lt "$deadline" ] || fail "$1: the jukebox never stopped at its step"
    sleep 0.05
  done
  grep -q "stopped at .*step $2\$" "$work/$1.out" || fail "$1: stopped, but not at step $2"
}
merge_key() { press_in '^Quaverhouse Jukebox$' z; }
count_song_files() {  # sets files_now to the number of files in Songs
  existing "$songs_dir"/*
  files_now=${#found[@]}
}
now_ms() { now=${EPOCHREALTIME/[.,]/}; now=$((now / 1000)); }  # sets now to the clock's milliseconds

# ---- Kill points: the program stops itself at each step of storing a song (the copy under way, the
# file in place without its row, the row written) and of a merge, and is killed there. Each start-up
# after a kill must leave no work file, no song file without its row and no row without its file.
# An older library could hold a row without its file (its rows were written first); the upload that
# brings the file mends it at start-up: that song is made by taking a merged song's file away and
# putting its upload back.
for point in store:copying store:file-placed store:row-added merge:file-copied merge:file-mended \
             merge:song-file-deleted; do
  step=${point#*:}
  name=step-$step
  variable=QH_MERGE_STOP_AT
  [ "${point%%:*}" = store ] && variable=QH_SONG_STORE_STOP_AT
  if [ "$step" = file-mended ]; then
    read -r i < "$work/uploaded"
    read_library "$name"
    row=${row_of_song[$i]:-}
    [ -n "$row" ] || fail "$name: song $i was not merged before this step"
    printf -v file 'Song%010d.mp3' "$row"
    rm "$songs_dir/$file"
    cp "$work/up/k$i.xml" "$work/up/k$i.mp3" "$uploads/"
    # The mending comes at start-up, before the control port opens: the stop comes there.
    (cd "$work/startdir" && exec env QH_SOUND=none QH_DISPLAY=sdl SDL_VIDEODRIVER=x11 $variable=$step \
      "$bin/Tonebarn" "${jukebox_args[@]}") > "$work/$name.out" 2>&1 &
    pid=$!
  else
    start "$name" QH_SOUND=none QH_DISPLAY=sdl SDL_VIDEODRIVER=x11 $variable=$step
    check_songs "$name (after start-up)" strict
    check_library "$name (after start-up)"
    upload_up_to $((next_song + 1))
    next_song=$((next_song + 2))
    merge_key
  fi
  wait_stopped "$name" "$step"
  kill_now
  check_songs "$name (after kill -9)" loose
  echo "$name: killed at the step; nothing lost"
done

# ---- Random kills while songs go up and merges run.
in_merge=0
in_upload=0
for round in $(seq "$kills"); do
  name=random-$round
  start "$name" QH_SOUND=none QH_DISPLAY=sdl SDL_VIDEODRIVER=x11
  check_songs "$name (after start-up)" strict
  check_library "$name (after start-up)"
  # Songs not yet answered go up again with twelve new ones, so the merge takes a while; two more go up
  # while the key Z merges. The kill comes once the merge has put a random number of song files in
  # place (1 to 10; or after 3 s), so it lands at a different step of a merge each time.
  upload_up_to $((next_song + 11))
  upload_up_to $((next_song + 13)) &
  uploader=$!
  next_song=$((next_song + 14))
  begun=$(merges_begun)
  done_before=$(merges_done)
  count_song_files
  files_before=$files_now
  want=$((1 + RANDOM % 10))
  merge_key
  now_ms
  stop_at=$((now + 3000))
  while count_song_files; [ $((files_now - files_before)) -lt "$want" ] && now_ms && [ "$now" -lt "$stop_at" ]; do
    sleep 0.01
  done
  # A random moment more: the kill lands at a different step of the merge each time (the pause is
  # where the kill lands, not a wait for something).
  sleep "0.0$((RANDOM % 10))"
  kill_now
  count_song_files
  merged=$((files_now - files_before))
  kill -0 "$uploader" 2>/dev/null && in_upload=$((in_upload + 1))
  inside=no
  [ "$(merges_begun)" -gt "$begun" ] && [ "$(merges_done)" = "$done_before" ] && inside=yes && in_merge=$((in_merge + 1))
  wait "$uploader" 2>/dev/null || true
  check_songs "$name (after kill -9)" loose
  echo "$name: killed after $merged song files of the merge (inside the merge: $inside); nothing lost"
done

# ---- A last clean run: what is left goes up, one merge takes it all.
start final QH_SOUND=none QH_DISPLAY=sdl SDL_VIDEODRIVER=x11
check_songs "final (after start-up)" strict
check_library "final (after start-up)"
upload_up_to $((next_song - 1))
done_before=$(merges_done)
merge_key
deadline=$((SECONDS + 120))
until [ "$(merges_done)" -gt "$done_before" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ "$(merges_done)" -gt "$done_before" ] || fail "final: the merge did not end within 120 s of the key"
stop_with final TERM
check_library "final (after the last merge)"
uploaded=$(grep -c . "$work/uploaded")
[ "$uploaded" = $((next_song - 1)) ] || fail "final: $uploaded of $((next_song - 1)) songs were answered OK"
read_library final
while read -r i; do
  row=${row_of_song[$i]:-}
  [ -n "$row" ] && file_in_place "$i" "$row" || fail "final: song $i is not in the library with its file (row '$row')"
done < "$work/uploaded"
leftover=$(ls "$uploads" | grep -v -e '\.xml$' -e '^Failed$' || true)
[ -z "$leftover" ] || fail "final: song files still wait in the upload folder: $leftover"
rows=$(sqlite3 "$database" "select count(*) from Songs where SongGUID like '{6B1E0C2A-%';")
[ "$rows" = "$uploaded" ] || fail "final: $rows rows for $uploaded songs"
echo "merge kills: 6 kill points and $kills random kills ($in_merge during a merge, $in_upload with uploads under way);" \
     "$uploaded songs uploaded, $rows in the library with their files, none lost"
