#!/usr/bin/env bash
# Builds Pellwick and its tests and runs every test under Wine (one warm wineserver,
# one Xvfb display for the tests that open windows).
# A full run (no ctest arguments) then runs the native sanitizer stage: the window-free
# core's tests under AddressSanitizer and UndefinedBehaviorSanitizer and each fuzz harness
# for a few seconds (scripts/native.sh; PELLWICK_FUZZ_SECONDS sets the time per harness).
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
ctest --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee "$BUILD/ctest-last.log"
if [ $# -eq 0 ]; then
  pw_down; trap - EXIT
  "$ROOT/scripts/native.sh" "$BUILD" "${PELLWICK_FUZZ_SECONDS:-8}"
  # The Wine suite's count again, last, where a reader of the log looks for it.
  grep -E '^[0-9]+% tests passed' "$BUILD/ctest-last.log" || true
fi
