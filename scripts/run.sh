#!/usr/bin/env bash
# Builds Pellwick and starts it under Wine (on an Xvfb display when there is no screen).
# Usage: scripts/run.sh [BUILD_DIR] [program arguments]
# Without program arguments it runs the demo (scripts/demo.sh): a private news server with
# a small corpus, and the program pointed at it. With arguments it runs the program with
# them, in a Wine prefix and HOME of its own under BUILD_DIR/run (kept from run to run);
# neither run ever uses the tests' prefix or HOME.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# The demo counts its time from the command, the build included.
export PW_DEMO_T0="$(date +%s.%N)"
BUILD="${1:-$ROOT/build}"
mkdir -p "$BUILD"; BUILD="$(cd "$BUILD" && pwd)"; shift || true
"$ROOT/scripts/build.sh" "$BUILD"
if [ $# -eq 0 ]; then
  exec "$ROOT/scripts/demo.sh" "$BUILD"
fi
PW_OWN_WINEPREFIX="$BUILD/run/wineprefix"
PW_OWN_HOME="$BUILD/run/home"
source "$ROOT/scripts/env.sh" "$BUILD"
trap pw_down EXIT
[ -n "${DISPLAY:-}" ] || pw_xvfb_up
pw_wine_up
set +e
wine "$BUILD/bin/pellwk.exe" "$@"
rc=$?
echo "pellwk.exe exited with $rc"
exit $rc
