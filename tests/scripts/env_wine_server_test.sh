#!/usr/bin/env bash
# scripts/env.sh's pw_wine_up leaves the prefix's Wine server persistent, also when it creates
# the prefix and when a server that ends with its last program is still up from an earlier
# program. Otherwise the server goes away in a pause between tests, and the next test's wine
# starts one that inherits that test's output: ctest then waits on it until the test's timeout,
# after the test itself has passed and ended.
# Usage: env_wine_server_test.sh BUILD_DIR
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "$1" && pwd)"
HERE="$(mktemp -d "$BUILD/env-wine-server-test.XXXXXX")"
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

# What the prefix's running server was started with, one argument a line (seen from outside:
# the server's working folder is named after the prefix folder's device and inode).
server_args() {
  local dev ino want p
  read -r dev ino < <(stat -c '%d %i' "$HERE/prefix")
  want="$(printf 'server-%x-%x' "$dev" "$ino")"
  for p in $(pgrep wineserver); do
    if [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ]; then
      tr '\0' '\n' < "/proc/$p/cmdline"; return
    fi
  done
}
# Persistent: the last -p option has no number (the distribution's wrapper adds -p0 first).
check_persistent() {
  local args last
  args="$(server_args)"
  last="$(grep -- '^-p' <<<"$args" | tail -n 1)"
  [ -n "$args" ] || { fail "$1: no Wine server runs for the prefix"; return; }
  [ "$last" = "-p" ] || fail "$1: the prefix's server ends with its last program: $(tr '\n' ' ' <<<"$args")"
}
# Runs in the test's own prefix and home, without a display (the server does not depend on one).
in_prefix() {
  PW_OWN_WINEPREFIX="$HERE/prefix" PW_OWN_HOME="$HERE/home" bash -c '
    unset DISPLAY PW_XVFB_PID
    source "$1/scripts/env.sh" "$2"
    eval "$3"' _ "$ROOT" "$BUILD" "$1"
}
cleanup() { in_prefix 'wineserver -k >/dev/null 2>&1 </dev/null; wineserver -w >/dev/null 2>&1 </dev/null'; rm -rf "$HERE"; }
trap cleanup EXIT

# A new prefix: its creation ends with a registry change whose server is still up.
in_prefix 'pw_wine_up' </dev/null >/dev/null 2>&1
check_persistent "a new prefix"

# A prefix whose server was started by a program and has not ended yet.
in_prefix 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
           wine cmd.exe /c exit >/dev/null 2>&1 </dev/null; pw_wine_up' </dev/null >/dev/null 2>&1
check_persistent "a passing server"

# Already persistent: kept as it is.
in_prefix 'pw_wine_up' </dev/null >/dev/null 2>&1
check_persistent "a second call"

if [ "$fails" -eq 0 ]; then echo "PASSED"; exit 0; fi
exit 1
