#!/usr/bin/env bash
# scripts/env.sh's pw_xvfb_up on a machine where other runs start X servers too: a display
# number free when checked can be taken before our server starts, which then ends. The
# display handed out must be our own server's, never another run's.
# Usage: env_xvfb_test.sh BUILD_DIR
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd)"
HERE="$(mktemp -d "$BUILD/env-xvfb-test.XXXXXX")"
trap 'rm -rf "$HERE"' EXIT
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

# A stand-in server that always loses the race ("Server is already active for display").
mkdir -p "$HERE/lose"
printf '#!/bin/sh\necho "Server is already active for display" >&2\nexit 1\n' > "$HERE/lose/Xvfb"
chmod +x "$HERE/lose/Xvfb"
out="$(PATH="$HERE/lose:$PATH" PW_OWN_WINEPREFIX="$HERE/prefix" PW_OWN_HOME="$HERE/home" bash -c '
  unset DISPLAY PW_XVFB_PID
  source "$1/scripts/env.sh" "$2"
  pw_xvfb_up 2>/dev/null
  echo "display=${DISPLAY:-} pid=${PW_XVFB_PID:-}"
  if [ -n "${PW_XVFB_PID:-}" ] && kill -0 "$PW_XVFB_PID" 2>/dev/null; then echo alive; fi' _ "$ROOT" "$BUILD")"
case "$out" in
  *"display= pid="*) ;;
  *alive*) fail "a stand-in that lost the race is running? $out" ;;
  *) fail "a display was handed out though our server ended at once: $out" ;;
esac

# The real server: the display it hands out is served by the server it names.
out="$(PW_OWN_WINEPREFIX="$HERE/prefix" PW_OWN_HOME="$HERE/home" bash -c '
  unset DISPLAY PW_XVFB_PID
  source "$1/scripts/env.sh" "$2"
  pw_xvfb_up 2>/dev/null
  n="${DISPLAY#:}"
  lock="$(tr -d " \n" < "/tmp/.X$n-lock" 2>/dev/null)"
  echo "display=${DISPLAY:-} pid=${PW_XVFB_PID:-} lock=$lock"
  [ -n "${PW_XVFB_PID:-}" ] && kill "$PW_XVFB_PID" 2>/dev/null; wait 2>/dev/null' _ "$ROOT" "$BUILD")"
pid="$(sed -n 's/.* pid=\([0-9]*\) .*/\1/p' <<<"$out")"
lock="${out##*lock=}"
{ [ -n "$pid" ] && [ "$pid" = "$lock" ]; } || fail "the display handed out is not our server's: $out"

if [ "$fails" -eq 0 ]; then echo "PASSED"; exit 0; fi
exit 1
