#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; they print figures and ratios.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
mkdir -p "$BUILD"; BUILD="$(cd "$BUILD" && pwd)"
"$ROOT/scripts/build.sh" "$BUILD"
source "$ROOT/scripts/env.sh" "$BUILD"
trap pw_down EXIT
# The socket benchmarks run hidden windows: the display comes before the first Wine process.
pw_xvfb_up
pw_wine_up
# A benchmark writes its logs and scratch files into the folder it starts in: the build's own.
mkdir -p "$BUILD/benchrun"
cd "$BUILD/benchrun"
for b in "$BUILD"/bin/bench_*.exe; do
  [ -e "$b" ] || continue
  echo "== $(basename "$b" .exe)"
  wine "$b"
done
# The whole program against the INN2 fixture and NZBGet (its own server, prefix and display).
echo "== program_bench"
"$ROOT/bench/program/program_bench.sh" "$BUILD"
