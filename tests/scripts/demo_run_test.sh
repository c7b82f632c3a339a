#!/usr/bin/env bash
# The demo (scripts/demo.sh) run unattended, and what it must leave behind.
# Usage: demo_run_test.sh BUILD_DIR CASE
#   demo            the README's demo corpus with -close: every file decoded byte for byte
#   mainroad        the main-road corpus (yEnc, UU, MIME, split set, multi-volume RAR set,
#                   launch rule) with -close: the same, the RAR set extracted, the marker
#                   program called once with one argument, the parts gone, the history
#                   and message-id files and the list's next numbers written, nothing
#                   unexpected in errorlog.txt
#   mainroad-nzb    the same with -close corpus.nzb (the list's numbers aside)
#   demo-close, mainroad-close, mainroad-nzb-close
#                   the same runs, ending by themselves (mainroad-close twice: the second
#                   run downloads nothing, and the list's next numbers are checked).
# tests/scripts/DemoRunTest.cmake registers demo, mainroad-close and mainroad-nzb-close
# with PW_UNATTENDED_CLOSE=1, so the program must end by itself after the last group.
# Run by hand without PW_UNATTENDED_CLOSE=1, the -close cases are skipped (77) and the
# first three close the program themselves once everything is decoded (as its system
# menu would) and check the rest.
# Every case: the demo's INN2 and every Wine process of its prefix are gone afterwards,
# and nothing of the demo reached the tests' prefix or HOME.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd -P)"; CASE="$2"
DIR="$BUILD/demo-test/$CASE"
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

opts=(--dir "$DIR" --close --limit 600)
case "$CASE" in
  demo) corpus=demo ;;
  mainroad) corpus=mainroad ;;
  demo-close) corpus=demo ;;
  mainroad-close) corpus=mainroad; opts+=(--runs 2) ;;
  mainroad-nzb|mainroad-nzb-close) corpus=mainroad; opts+=(--nzb) ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac
case "$CASE" in
  *-close)
    if [ "${PW_UNATTENDED_CLOSE:-0}" != 1 ]; then
      echo "SKIPPED: the -close cases wait for the program to end by itself; they run with"
      echo "PW_UNATTENDED_CLOSE=1, as ctest sets it (tests/scripts/DemoRunTest.cmake)."
      exit 77
    fi ;;
  *) [ "${PW_UNATTENDED_CLOSE:-0}" = 1 ] || opts+=(--end-when-decoded) ;;
esac
opts+=(--corpus "$corpus")

# The tests' own prefix and HOME, whose contents the demo must never reach.
shared_reg_before="$(cat "$BUILD"/wineprefix/*.reg 2>/dev/null | grep -c 'pellwick.demo\|demo-test' || true)"

env -u DISPLAY "$ROOT/scripts/demo.sh" "$BUILD" "${opts[@]}"
rc=$?
[ "$rc" -eq 0 ] || fail "the demo ended with $rc"

if [ "$corpus" = mainroad ]; then ATT="$DIR/decoded files"; else ATT="$DIR/attachments"; fi
DATA="$DIR/data"
# Every corpus file, byte for byte.
while read -r sum name; do
  if [ ! -f "$ATT/$name" ]; then fail "$name was not decoded"
  elif [ "$(sha256sum < "$ATT/$name" | cut -d' ' -f1)" != "$sum" ]; then fail "$name differs from the original"
  fi
done < "$DIR/corpus/expected.txt"

# Nothing of the demo is left running: the server's ports are closed and no process runs
# in the demo's prefix.
for p in port auth_port; do
  [ -f "$DIR/inn2/$p" ] || continue
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',int(sys.argv[1])),2)" "$(cat "$DIR/inn2/$p")" 2>/dev/null; then
    fail "the demo's news server still answers on $p"
  fi
done
[ -f "$DIR/inn2/tree" ] && fail "the demo's news server tree is still recorded"
for env in /proc/[0-9]*/environ; do
  if { tr '\0' '\n' < "$env"; } 2>/dev/null | grep -qxF "WINEPREFIX=$DIR/prefix"; then
    pid="${env#/proc/}"; pid="${pid%/environ}"
    fail "process $pid ($(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)) still runs in the demo's prefix"
  fi
done
# The tests' prefix and HOME never saw the demo.
shared_reg_after="$(cat "$BUILD"/wineprefix/*.reg 2>/dev/null | grep -c 'pellwick.demo\|demo-test' || true)"
[ "$shared_reg_after" = "$shared_reg_before" ] || fail "the tests' prefix registry now names the demo"
if [ -n "$(find "$BUILD/wineprefix" "$BUILD/home" \( -name 'pwdemo*' -o -name 'pwmr_*' \) 2>/dev/null | head -1)" ]; then
  fail "demo files reached the tests' prefix or HOME"
fi

if [ "$corpus" = mainroad ]; then
  read -r crc size inner < "$DIR/corpus/extracted.txt"
  # Extracted into a folder named after the set.
  found="$(find "$ATT" -type f -name "$inner" | head -1)"
  if [ -z "$found" ]; then fail "the RAR set was not extracted ($inner missing)"
  else
    got="$(python3 -c "import sys,zlib; d=open(sys.argv[1],'rb').read(); print('%08x %d' % (zlib.crc32(d), len(d)))" "$found")"
    [ "$got" = "$crc $size" ] || fail "the extracted $inner is $got, not $crc $size"
  fi
  calls="$DIR/marker tool/calls.txt"
  if [ ! -f "$calls" ]; then fail "the launch rule's marker program never ran"
  else
    [ "$(wc -l < "$calls")" -eq 1 ] || fail "the marker program ran $(wc -l < "$calls") times: $(cat "$calls")"
    grep -qx '1 <.*\\decoded files\\pwmr_many\.bin>' "$calls" || fail "the marker program got: $(cat "$calls")"
  fi
  [ -z "$(find "$DIR/parts" -type f | head -1)" ] || fail "parts left: $(find "$DIR/parts" -type f | head -5)"
  for f in pellwk.hst pellwk.mdx; do [ -s "$DATA/$f" ] || fail "$f was not written"; done
  # These runs have the debug log on (-log): its lines reach the log folder.
  grep -q "CSearchSession" "$DATA/log.txt" 2>/dev/null || fail "the -log run wrote no session lines to log.txt"
  if [ "$CASE" = mainroad-nzb ] || [ "$CASE" = mainroad-nzb-close ]; then
    : # an NZB file names no group list
  elif [ "${PW_UNATTENDED_CLOSE:-0}" != 1 ]; then
    echo "NOTE: the list's next numbers are not checked: a session saves them when it steps past its"
    echo "last group, which only a run with PW_UNATTENDED_CLOSE=1 waits for."
  else
    # The list's next article number moved past the posted articles.
    posted="$(ls "$DIR/corpus/articles" | wc -l)"
    read -r group next _ < "$DIR/list-after-run-1.txt" || true
    [ "${next:-0}" -gt "$posted" ] || fail "the list's next number of ${group:-the group} is '${next:-}' after $posted articles"
  fi
  # errorlog.txt: only what a first refresh of a new group writes, and the joiner's word on
  # each piece of the split set, which has no ".000" description: the piece decoded first
  # cannot be joined yet.
  unexpected="$(tr -d '\r' < "$DATA/errorlog.txt" 2>/dev/null |
                grep -v '^##\|^$\|GetFirstLast error 2 while opening\|Merge: Cache doesn.t exist' |
                grep -v 'PostProcessFile(): Error number 4: "Failed to load .000 file." when joining split set: .*\\pwmr_split\.bin\.00[12]\.$')"
  [ -z "$unexpected" ] || fail "errorlog.txt: $unexpected"
  if [ "$CASE" = mainroad-close ]; then
    [ "$(wc -l < "$calls")" -eq 1 ] || fail "the second run called the marker program again"
    [ "$(cat "$DIR/list-after-run-2.txt")" = "$(cat "$DIR/list-after-run-1.txt")" ] ||
      fail "the second run moved the list: $(cat "$DIR/list-after-run-2.txt")"
    [ -z "$(find "$ATT" -type f -newer "$DIR/list-after-run-1.txt" | head -1)" ] ||
      fail "the second run wrote: $(find "$ATT" -type f -newer "$DIR/list-after-run-1.txt")"
  fi
fi

if [ "$fails" -eq 0 ]; then
  echo "PASSED: $CASE"
  rm -rf "$DIR"
  exit 0
fi
echo "$fails check(s) failed; the demo's folder is kept: $DIR"
exit 1
