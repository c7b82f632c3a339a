#!/usr/bin/env bash
# The demo empties its --dir folder first: a folder that only looks as if it lay inside the
# build folder (through a symbolic link, or "..") must be refused before anything is
# removed or made, and whatever lies there kept.
# Usage: demo_dir_test.sh BUILD_DIR
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd)"
HERE="$BUILD/demo-dir-test"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT" "$HERE"' EXIT
rm -rf "$HERE"; mkdir -p "$HERE"
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }
mkdir -p "$OUT/sub" "$OUT/whole"
echo keep > "$OUT/sub/keep.txt"
echo keep > "$OUT/whole/keep.txt"
ln -s "$OUT" "$HERE/link"
ln -s "$OUT/whole" "$HERE/whole-link"
mkdir -p "$BUILD/wineprefix"
# DIR  what must still be there afterwards
cases=(
  "$HERE/link/sub|$OUT/sub/keep.txt"
  "$HERE/whole-link|$OUT/whole/keep.txt"
  "$HERE/link/made|$OUT/sub/keep.txt"
  "$HERE/../..|$OUT/sub/keep.txt"
  "$HERE/link/../demo-dir-test|$OUT/sub/keep.txt"
)
for c in "${cases[@]}"; do
  dir="${c%%|*}"; kept="${c#*|}"
  # A refusal is immediate: the limit only ends an unmended run that went on to start a demo.
  timeout 120 env -u DISPLAY "$ROOT/scripts/demo.sh" "$BUILD" --dir "$dir" --close --limit 1 >/dev/null 2>"$HERE/err.txt"
  rc=$?
  [ "$rc" -eq 2 ] || fail "--dir $dir: the demo ended with $rc, not 2 (refused)"
  [ -f "$kept" ] || fail "--dir $dir: $kept was removed"
  [ -e "$OUT/sub/made" ] && fail "--dir $dir: a folder was made outside the build folder"
  rm -rf "$OUT/sub/made"
done
[ -d "$BUILD/wineprefix" ] || fail "the tests' prefix was removed"
if [ "$fails" -eq 0 ]; then echo "PASSED"; exit 0; fi
exit 1
