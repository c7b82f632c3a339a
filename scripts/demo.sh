#!/usr/bin/env bash
# The demo behind scripts/run.sh without program arguments: a private INN2 server on
# 127.0.0.1 with a small corpus in a demo group, a Wine prefix and HOME of the demo's own
# (made afresh every run, never the tests'), and pellwk.exe started with a group list of
# the demo group, so its session refreshes, searches, downloads and decodes in front of
# the user. Builds nothing: scripts/run.sh builds first.
# Usage: scripts/demo.sh BUILD_DIR [options]
#   --dir DIR         the demo's folder inside BUILD_DIR (default BUILD_DIR/demo), emptied first
#   --close           the program runs unattended and ends by itself (its -close switch);
#                     the script ends with the program's exit code
#   --corpus KIND     "demo" (default: a picture, a text file, a small binary) or
#                     "mainroad" (yEnc, UU, MIME, a split set and a multi-volume RAR set,
#                     decoded into a folder whose name has a blank, with a launch rule
#                     that hands a decoded file's path to a marker program)
#   --nzb             opens the corpus's NZB file instead of the group list
#   --runs N          starts the program N times in the same set-up (default 1)
#   --limit SECONDS   with --close: a run that has not ended by then is ended (code 124)
#   --end-when-decoded  closes the program (as its system menu would) once every corpus
#                     file is decoded and the parts are gone, instead of waiting for it to
#                     end by itself; the default without a display
# Without a display the program runs on an Xvfb screen inside a Wine virtual desktop; once
# every corpus file is decoded the script saves DIR/screenshot.png and, without --close,
# closes the program. A dialog box that opens in a --close run is saved as DIR/dialog.txt
# and DIR/dialog.png and fails the run (code 97). The server, the demo's wineserver and
# Xvfb are stopped however the script ends, also after Ctrl+C.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# Physical paths: the demo's folder is checked against the build folder as it really lies,
# so a symbolic link or ".." inside the build folder cannot lead the emptying outside it.
BUILD="$(cd "$1" && pwd -P)"; shift
DIR="$BUILD/demo"; CLOSE=""; CORPUS=demo; NZB=""; RUNS=1; LIMIT=900; END_WHEN_DECODED=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) DIR="$2"; shift 2 ;;
    --close) CLOSE=1; shift ;;
    --corpus) CORPUS="$2"; shift 2 ;;
    --nzb) NZB=1; shift ;;
    --runs) RUNS="$2"; shift 2 ;;
    --limit) LIMIT="$2"; shift 2 ;;
    --end-when-decoded) END_WHEN_DECODED=1; shift ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
done
T0="${PW_DEMO_T0:-$(date +%s.%N)}"
GROUP=pellwick.demo
DIR="$(realpath -m -- "$DIR")"
# The folder is emptied: only a folder of its own under the build folder, never the tests'.
# Checked before anything is made or removed there.
case "$DIR" in
  "$BUILD/wineprefix"*|"$BUILD/home"*|"$BUILD/bin"*|"$BUILD/inn2"*|"$BUILD/testdata"*)
    echo "demo: refusing folder $DIR" >&2; exit 2 ;;
  "$BUILD"/?*) ;;
  *) echo "demo: the demo's folder must be inside $BUILD" >&2; exit 2 ;;
esac
mkdir -p "$DIR"
INN="$DIR/inn2"
say() { printf '[demo %6.1fs] %s\n' "$(awk -v a="$(date +%s.%N)" -v b="$T0" 'BEGIN{print a-b}')" "$*"; }

# What a previous run in this folder may have left.
[ -f "$INN/tree" ] && "$ROOT/tests/support/inn2_fixture.sh" stop "$INN" >/dev/null 2>&1 || true
WINEPREFIX="$DIR/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
rm -rf "$DIR"; mkdir -p "$DIR"

PW_OWN_WINEPREFIX="$DIR/prefix"
PW_OWN_HOME="$DIR/home"
# shellcheck source=env.sh
source "$ROOT/scripts/env.sh" "$BUILD"
OWN_XVFB=""
WATCH_PID=""
PW_PID=""
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null || true
  [ -n "$PW_PID" ] && kill "$PW_PID" 2>/dev/null || true
  # Ends every program of the demo's prefix, then waits for its server to be gone.
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 </dev/null || true
  "$ROOT/tests/support/inn2_fixture.sh" stop "$INN" >/dev/null 2>&1 || true
  [ -n "${PW_XVFB_PID:-}" ] && kill "$PW_XVFB_PID" 2>/dev/null || true
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Sleeps in the background: a trapped Ctrl+C ends the wait builtin at once, where a plain
# sleep beside background jobs would let the script carry on.
pause() { sleep "$1" & wait $!; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
regtext() { local v="${1//\\/\\\\}"; printf '"%s"' "${v//\"/\\\"}"; }

# 1. The news server and 2. the corpus.
say "starting a private INN2 server"
"$ROOT/tests/support/inn2_fixture.sh" start "$INN" "$GROUP" 2>/dev/null
PORT="$(cat "$INN/port")"
say "making the corpus ($CORPUS) and posting it to $GROUP on 127.0.0.1:$PORT"
if [ "$CORPUS" = mainroad ]; then
  # libarchive's multi-volume RAR set, from the source the dependency build keeps.
  DEPS="$(sed -n 's/^PELLWICK_DEPS:[A-Z]*=//p' "$BUILD/CMakeCache.txt")"
  /usr/bin/python3 "$ROOT/tests/support/uudecode_files.py" "$DIR/rar" \
    "$(cat "$DEPS/current-libarchive/source-dir")"/libarchive/test/test_rar_multivolume_single_file.part*.rar.uu
fi
/usr/bin/python3 "$ROOT/demo/make_corpus.py" "$DIR/corpus" "$GROUP" "$CORPUS" "$DIR/rar"
"$ROOT/tests/support/inn2_fixture.sh" post "$INN" "$GROUP" "$DIR"/corpus/articles/*.txt

# 3. The settings, in the demo's own prefix.
if [ "$CORPUS" = mainroad ]; then ATT="$DIR/decoded files"; else ATT="$DIR/attachments"; fi
DATA="$DIR/data"; PARTS="$DIR/parts"
mkdir -p "$ATT" "$DATA" "$PARTS" "$DIR/home"
if [ -z "${DISPLAY:-}" ]; then
  pw_xvfb_up; OWN_XVFB=1
  [ -z "$CLOSE" ] && END_WHEN_DECODED=1
fi
say "creating the demo's Wine prefix"
pw_wine_up
{
  echo "REGEDIT4"
  echo
  echo '[HKEY_CURRENT_USER\Software\Kestov\Pellwick\1.00]'
  echo "\"news_server\"=\"127.0.0.1\""
  echo "\"news_port\"=\"$PORT\""
  echo "\"SearchString\"=$(regtext "$(cat "$DIR/corpus/search.txt")")"
  echo "\"FilterString\"=\"\""
  echo "\"PicDir\"=$(regtext "$(winpath "$ATT")")"
  echo "\"PartsDir\"=$(regtext "$(winpath "$PARTS")")"
  for name in HistoryFolder CacheFolder QueueFolder ScheduleFolder TwitsFolder FoldersFolder PWNetFolder \
              MessageIdFolder XMLFolder SplashFolder GroupListFolder MasterListFolder LogFolder PostFolder; do
    echo "\"$name\"=$(regtext "$(winpath "$DATA")")"
  done
  # The update check retrieves nothing: the demo never reaches outside this machine.
  echo '"nUPOptions"=dword:00000020'
  echo '"ShowTips"=dword:00000000'
  echo '"SoundOption"=dword:00000000'
  echo '"DialOption"=dword:00000000'
  # Refresh fetches the headers the list has not seen yet, so the list's next numbers move
  # past the posted articles and a second run finds nothing new.
  echo '"StartFrom"=dword:00000000'
  # The picture viewer beside the main window, large enough for the demo's picture.
  echo '"PicWndX"=dword:000002f8'
  echo '"PicWndY"=dword:00000000'
  echo '"PicWndW"=dword:000001f4'
  echo '"PicWndH"=dword:00000190'
  if [ -n "$OWN_XVFB" ]; then
    # Wine draws frames and title bars itself only inside a virtual desktop.
    echo
    echo '[HKEY_CURRENT_USER\Software\Wine\Explorer]'
    echo '"Desktop"="Default"'
    echo
    echo '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]'
    echo '"Default"="1280x1024"'
  fi
} > "$DIR/settings.reg"
wine reg import "$(winpath "$DIR/settings.reg")" >/dev/null 2>&1 </dev/null
if [ -n "$OWN_XVFB" ]; then
  # The desktop process reads its virtual desktop setting when it starts: start it again.
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 </dev/null || true
  pw_wine_up
fi
SETUP="$BUILD/bin/pw_demo_setup.exe"
wine "$SETUP" server </dev/null
LIST="$DATA/pwdemo.lst"
wine "$SETUP" list "$(winpath "$LIST")" "$GROUP" </dev/null
if [ "$CORPUS" = mainroad ]; then
  mkdir -p "$DIR/marker tool"
  cp "$BUILD/bin/pw_demo_marker.exe" "$DIR/marker tool/"
  wine "$SETUP" rule "Demo marker" "pwmr_many" "$(winpath "$DIR/marker tool/pw_demo_marker.exe")" '"$(Path)"' </dev/null
fi
FILE="$LIST"
[ -n "$NZB" ] && FILE="$DIR/corpus/corpus.nzb"

# The corpus files decoded so far, byte for byte, and the files extracted from RAR sets
# (by name and size, anywhere under the attachments folder).
touch "$DIR/corpus/extracted.txt"
decoded_count() {
  local n=0 sum name size found
  while read -r sum name; do
    [ -f "$ATT/$name" ] && [ "$(sha256sum < "$ATT/$name" | cut -d' ' -f1)" = "$sum" ] && n=$((n + 1))
  done < "$DIR/corpus/expected.txt"
  while read -r sum size name; do
    found="$(find "$ATT" -type f -name "$name" -size "${size}c" 2>/dev/null | head -1)"
    [ -n "$found" ] && n=$((n + 1))
  done < "$DIR/corpus/extracted.txt"
  echo "$n"
}
TOTAL="$(cat "$DIR/corpus/expected.txt" "$DIR/corpus/extracted.txt" | wc -l)"
shot() { xwd -root -silent -display "$DISPLAY" | convert xwd:- "$1" 2>/dev/null && [ -s "$1" ]; }
SHOT_FAILED=""

# 4. The program, with the group list (or NZB file) as its file argument.
args=()
[ -n "$CLOSE" ] && args+=(-close)
# The main-road corpus also runs with the debug log on, so every logged path is walked too.
[ "$CORPUS" = mainroad ] && args+=(-log)
args+=("$(winpath "$FILE")")
rc=0
for run in $(seq 1 "$RUNS"); do
  if [ -n "$CLOSE" ]; then
    rm -f "$DIR/dialog.txt"
    wine "$SETUP" watch "$(winpath "$DIR/dialog.txt")" </dev/null >/dev/null 2>&1 &
    WATCH_PID=$!
  fi
  say "run $run: pellwk.exe ${args[*]}"
  START="$(date +%s)"
  ( cd "$DIR" && exec wine "$BUILD/bin/pellwk.exe" "${args[@]}" </dev/null ) &
  PW_PID=$!
  first=""; all=""
  [ "$run" -gt 1 ] && all=done
  while kill -0 "$PW_PID" 2>/dev/null; do
    if [ -z "$all" ]; then
      n="$(decoded_count)"
      if [ -z "$first" ] && [ "$n" -gt 0 ]; then
        first=1; say "first decoded file in $ATT"
      fi
      if [ "$n" -ge "$TOTAL" ]; then
        all=1; say "all $TOTAL corpus files decoded"
        # The parts are deleted after the decode: by the clock, with a generous limit.
        for _ in $(seq 1 120); do
          [ -z "$(find "$PARTS" -type f 2>/dev/null | head -1)" ] && break
          pause 0.5
        done
        # So does the launch rule's program.
        if [ "$CORPUS" = mainroad ]; then
          for _ in $(seq 1 120); do
            [ -s "$DIR/marker tool/calls.txt" ] && break
            pause 0.5
          done
        fi
        if [ -n "$OWN_XVFB" ]; then
          # Time for the windows to show the finished state.
          pause 5
          if shot "$DIR/screenshot.png"; then say "screenshot: $DIR/screenshot.png"
          else SHOT_FAILED=1; say "the screenshot could not be saved"; fi
        fi
        if [ -n "$END_WHEN_DECODED" ]; then
          say "closing pellwk.exe"
          wine "$SETUP" close </dev/null >/dev/null 2>&1 || true
        fi
      fi
    fi
    if [ -n "$CLOSE" ] && [ -s "$DIR/dialog.txt" ]; then
      shot "$DIR/dialog.png" || true
      say "a dialog box opened in an unattended run (saved in $DIR/dialog.txt, $DIR/dialog.png):"
      cat "$DIR/dialog.txt"
      exit 97
    fi
    if { [ -n "$CLOSE" ] || [ -n "$END_WHEN_DECODED" ]; } && [ $(( $(date +%s) - START )) -ge "$LIMIT" ]; then
      shot "$DIR/timeout.png" || true
      say "pellwk.exe did not end within $LIMIT s (screen in $DIR/timeout.png)"
      exit 124
    fi
    pause 0.5
  done
  set +e; wait "$PW_PID"; rc=$?; set -e
  PW_PID=""
  if [ -n "$WATCH_PID" ]; then kill "$WATCH_PID" 2>/dev/null || true; wait "$WATCH_PID" 2>/dev/null || true; WATCH_PID=""; fi
  [ -s "$DIR/dialog.txt" ] && { say "a dialog box opened:"; cat "$DIR/dialog.txt"; exit 97; }
  say "run $run: pellwk.exe exited with $rc"
  # Each group's next, highest scanned and highest downloaded article number after the run.
  wine "$SETUP" show-list "$(winpath "$LIST")" </dev/null > "$DIR/list-after-run-$run.txt" 2>/dev/null || true
  [ "$rc" -eq 0 ] || break
done
n="$(decoded_count)"
say "$n of $TOTAL corpus files decoded byte for byte in $ATT"
[ -f "$DIR/screenshot.png" ] && say "screenshot of the finished session: $DIR/screenshot.png"
# Unattended, a program that ends with 0 has not shown the demo unless every step got done.
if [ "$rc" -eq 0 ] && { [ -n "$CLOSE" ] || [ -n "$END_WHEN_DECODED" ]; }; then
  if [ "$n" -lt "$TOTAL" ]; then say "the run ended before every corpus file was decoded"; rc=1; fi
  if [ -n "$SHOT_FAILED" ]; then rc=1; fi
fi
exit "$rc"
