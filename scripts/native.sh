#!/usr/bin/env bash
# The native sanitizer stage: builds the window-free core, its tests and the libFuzzer
# harnesses with clang (AddressSanitizer, UndefinedBehaviorSanitizer) into
# BUILD_DIR/native, runs the tests, then each harness for a bounded time over its seeds.
# Fails on any test failure or harness finding, printing the input that reproduces it.
# Usage: scripts/native.sh [BUILD_DIR] [SECONDS_PER_HARNESS (default 8)]
# Everything it writes stays in BUILD_DIR/native.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_EACH="${2:-8}"
mkdir -p "$BUILD/native"; NATIVE="$(cd "$BUILD/native" && pwd)"
export CC="${PW_NATIVE_CC:-clang-14}" CXX="${PW_NATIVE_CXX:-clang++-14}"
cmake -S "$ROOT/tests/native" -B "$NATIVE" -G Ninja >/dev/null
cmake --build "$NATIVE" -j"$(nproc)"
( cd "$NATIVE" && ctest --output-on-failure -j"$(nproc)" )
"$ROOT/scripts/fuzz.sh" all "$SECONDS_EACH" "$BUILD"
