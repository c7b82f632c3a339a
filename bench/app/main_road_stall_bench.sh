#!/usr/bin/env bash
# Makes a yEnc set of SIZE MiB (default 1024) with uuenview and runs the main-road stall
# benchmark on it. Usage: bench/app/main_road_stall_bench.sh BUILD [MEBIBYTES]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd)"
MIB="${2:-1024}"
DATA="$BUILD/benchrun/stallset"
mkdir -p "$BUILD/benchrun"
/usr/bin/python3 "$ROOT/tests/app/fixtures/make_big_yenc_set.py" "$DATA" "$MIB"
source "$ROOT/scripts/env.sh" "$BUILD"
pw_xvfb_up
pw_wine_up
cd "$BUILD/benchrun"
wine "$BUILD/bin/bench_MainRoadStallBench.exe" "$(winepath -w "$DATA/parts")" big.bin "$(cat "$DATA/total")"
rm -rf "$DATA"
