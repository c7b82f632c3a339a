#!/usr/bin/env bash
# An unattended demo whose program ends without decoding the corpus has failed, whatever
# the program's exit code: a stand-in pellwk.exe that ends at once with 0 (the marker
# program) must not give a demo that ends with 0.
# Usage: demo_fail_test.sh BUILD_DIR
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd -P)"
FAKE="$BUILD/demo-fail-test"
trap 'rm -rf "$FAKE"' EXIT
rm -rf "$FAKE"; mkdir -p "$FAKE/bin"
cp "$BUILD/bin/pw_demo_setup.exe" "$FAKE/bin/"
cp "$BUILD/bin/pw_demo_marker.exe" "$FAKE/bin/pellwk.exe"
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }
for mode in --end-when-decoded --close; do
  env -u DISPLAY "$ROOT/scripts/demo.sh" "$FAKE" --dir "$FAKE/demo" $mode --limit 300
  rc=$?
  [ -f "$FAKE/bin/calls.txt" ] || fail "$mode: the stand-in program never ran"
  [ "$rc" -ne 0 ] || fail "$mode: the demo ended with 0 though nothing was decoded"
  rm -f "$FAKE/bin/calls.txt"
done
if [ "$fails" -eq 0 ]; then echo "PASSED"; exit 0; fi
exit 1
