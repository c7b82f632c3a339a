#!/usr/bin/env bash
# Runs one libFuzzer harness of the native build (or every one, "all") for a number of
# seconds over its checked-in seeds, and stops at the first finding, printing the input
# that reproduces it. New inputs and findings go to BUILD_DIR/native/fuzz/<harness>/.
# Usage: scripts/fuzz.sh HARNESS|all [SECONDS (default 60)] [BUILD_DIR]
#   e.g. scripts/fuzz.sh XmlFuzz 600      (the harness names: tests/native/fuzz/*.cpp)
# Builds the native stage first when it is missing (scripts/native.sh builds it too).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WHICH="${1:?harness name or all}"
SECS="${2:-60}"
BUILD="${3:-$ROOT/build}"
# libFuzzer takes 0 seconds as "no limit": a bounded stage must never get that.
[[ "$SECS" =~ ^[0-9]+$ ]] && [ "$SECS" -gt 0 ] || { echo "fuzz: SECONDS must be a whole number above 0" >&2; exit 2; }
mkdir -p "$BUILD/native"; NATIVE="$(cd "$BUILD/native" && pwd)"
if [ ! -f "$NATIVE/fuzz-targets.txt" ]; then
  CC="${PW_NATIVE_CC:-clang-14}" CXX="${PW_NATIVE_CXX:-clang++-14}" \
    cmake -S "$ROOT/tests/native" -B "$NATIVE" -G Ninja >/dev/null
fi
cmake --build "$NATIVE" -j"$(nproc)" >/dev/null
IFS=";" read -r -a ALL < "$NATIVE/fuzz-targets.txt" || true  # one line, no line end
if [ "$WHICH" = all ]; then TARGETS=("${ALL[@]}"); else TARGETS=("$WHICH"); fi

passed=0; failed=0
for t in "${TARGETS[@]}"; do
  exe="$NATIVE/bin/fuzz_$t"
  [ -x "$exe" ] || { echo "fuzz: no harness $t" >&2; exit 2; }
  work="$NATIVE/fuzz/$t"; rm -rf "$work/findings"; mkdir -p "$work/new" "$work/findings"
  seeds="$ROOT/tests/native/corpus/$t"
  dict="$ROOT/tests/native/fuzz/$t.dict"
  args=(-max_total_time="$SECS" -artifact_prefix="$work/findings/" -print_final_stats=1
        -timeout=10 -rss_limit_mb=2048 -max_len=65536)
  [ -f "$dict" ] && args+=(-dict="$dict")
  # New inputs go to the build folder; the checked-in seeds are only read.
  dirs=("$work/new"); [ -d "$seeds" ] && dirs+=("$seeds")
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$exe" "${args[@]}" "${dirs[@]}" >"$work/log.txt" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)"
    echo "fuzz: $t passed, ${runs:-?} inputs in ${SECS}s ($(( ${runs:-0} / SECS ))/s)"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz: $t FAILED; its log: $work/log.txt" >&2
    grep -a -m1 -B8 -A30 'ERROR\|runtime error\|deadly signal' "$work/log.txt" >&2 || tail -40 "$work/log.txt" >&2
    for f in "$work"/findings/*; do
      [ -f "$f" ] || continue
      echo "fuzz: the input that reproduces it ($f; run: $exe $f):" >&2
      xxd "$f" | head -64 >&2
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
