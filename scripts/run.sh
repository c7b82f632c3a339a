#!/usr/bin/env bash
# Builds Pellwick and starts it under Wine (on an Xvfb display when there is no screen).
# Usage: scripts/run.sh [BUILD_DIR] [program arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
mkdir -p "$BUILD"; BUILD="$(cd "$BUILD" && pwd)"; shift || true
"$ROOT/scripts/build.sh" "$BUILD"
source "$ROOT/scripts/env.sh" "$BUILD"
trap pw_down EXIT
pw_wine_up
[ -n "${DISPLAY:-}" ] || pw_xvfb_up
set +e
wine "$BUILD/bin/pellwk.exe" "$@"
rc=$?
echo "pellwk.exe exited with $rc"
exit $rc
