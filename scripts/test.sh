#!/usr/bin/env bash
# Builds Pellwick and its tests and runs every test under Wine (one warm wineserver,
# one Xvfb display for the tests that open windows).
# Usage: scripts/test.sh [BUILD_DIR] [extra ctest arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
mkdir -p "$BUILD"; BUILD="$(cd "$BUILD" && pwd)"; shift || true
"$ROOT/scripts/build.sh" "$BUILD"
source "$ROOT/scripts/env.sh" "$BUILD"
trap pw_down EXIT
# The display first: Wine processes started before it is up get no windows at all.
pw_xvfb_up
pw_wine_up
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
