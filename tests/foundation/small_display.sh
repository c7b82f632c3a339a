#!/usr/bin/env bash
# Runs a test executable on a 640 x 480 screen: its own Xvfb display and its own Wine
# prefix (and so its own wineserver), because the screen size of a Wine session is shared
# by every program in it. Usage: small_display.sh PREFIX_DIR EXE [ARGS...]
# PW_SCREEN sets another screen (default 640x480x24) for tests that need a private
# prefix of their own on a normal display.
set -uo pipefail
PREFIX="$1"; shift
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$PREFIX"
XPID=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 "${PW_SCREEN:-640x480x24}" -nolisten tcp >/dev/null 2>&1 &
    XPID=$!
    for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && [ -s "/tmp/.X$n-lock" ] && break; sleep 0.1; done
    # Another script may have taken the same number a moment earlier: the lock file then
    # names the other server (with another screen size) and ours gives up.
    if [ "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" != "$XPID" ]; then
      kill "$XPID" 2>/dev/null; XPID=""; continue
    fi
    export DISPLAY=":$n"
    break
  fi
done
[ -n "$XPID" ] || { echo "no free X display" >&2; exit 1; }
if [ ! -f "$PREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
fi
# Services and the desktop started detached, so nothing holds this script's output.
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
wine rundll32.exe user32.dll,MessageBeep >/dev/null 2>&1 </dev/null
wine "$@"
rc=$?
wineserver -k >/dev/null 2>&1 </dev/null
kill "$XPID" 2>/dev/null
exit $rc
