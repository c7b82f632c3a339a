#!/usr/bin/env bash
# pw_demo_setup server: a news server in the product key ends up as the server element of
# pellwk.xml; without one nothing can be written, and the tool must say so with an exit
# code the demo stops on, not 0. Runs in a Wine prefix and HOME of its own.
# Usage: demo_setup_test.sh BUILD_DIR
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd -P)"
HERE="$BUILD/demo-setup-test"
rm -rf "$HERE"; mkdir -p "$HERE/xml"
PW_OWN_WINEPREFIX="$HERE/prefix"
PW_OWN_HOME="$HERE/home"
source "$ROOT/scripts/env.sh" "$BUILD"
trap 'wineserver -k >/dev/null 2>&1 </dev/null; wineserver -w >/dev/null 2>&1 </dev/null; rm -rf "$HERE"' EXIT
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }
pw_wine_up
KEY='HKCU\Software\Kestov\Pellwick\1.00'
wine reg add "$KEY" /v XMLFolder /t REG_SZ /d "Z:${HERE//\//\\}\\xml" /f >/dev/null 2>&1 </dev/null
SETUP="$BUILD/bin/pw_demo_setup.exe"

# No news server: nothing to write.
wine "$SETUP" server </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" -ne 0 ] || fail "no news server, yet the tool ended with 0"

wine reg add "$KEY" /v news_server /t REG_SZ /d 127.0.0.1 /f >/dev/null 2>&1 </dev/null
wine "$SETUP" server </dev/null >/dev/null 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "with a news server the tool ended with $rc"
grep -q '127\.0\.0\.1' "$HERE/xml/pellwk.xml" 2>/dev/null || fail "pellwk.xml has no server element"

if [ "$fails" -eq 0 ]; then echo "PASSED"; exit 0; fi
exit 1
