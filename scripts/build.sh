#!/usr/bin/env bash
# Installs what is missing, builds the dependencies (cached) and builds Pellwick.
# Usage: scripts/build.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
mkdir -p "$BUILD"; BUILD="$(cd "$BUILD" && pwd)"
DEPS="$("$ROOT/scripts/deps.sh" | tail -1)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DPELLWICK_DEPS="$DEPS" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
