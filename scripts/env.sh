# Sourced by the build, test and run scripts: one Wine prefix per build folder,
# a warm wineserver and (for window tests) an Xvfb display.
# Usage: source scripts/env.sh BUILD_DIR
# A run of the program (scripts/run.sh, the demo) sets PW_OWN_WINEPREFIX and PW_OWN_HOME
# first: its settings and files must never reach the tests' prefix and HOME, nor theirs it.
# Absolute, because the tests run from inside the build folder.
mkdir -p "$1"
PW_BUILD="$(cd "$1" && pwd)"
export WINEPREFIX="${PW_OWN_WINEPREFIX:-$PW_BUILD/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# The Python fixtures run from the source tree: their byte-code caches would land there.
export PYTHONDONTWRITEBYTECODE=1
# Wine's user folders (Documents, the recycle bin) live under HOME: keep them scratch.
export PW_REAL_HOME="${PW_REAL_HOME:-$HOME}"
export HOME="${PW_OWN_HOME:-$PW_BUILD/home}"
mkdir -p "$HOME"

# The pid of the Wine server of $WINEPREFIX, if one runs (its working folder is named after the
# prefix folder's device and inode).
pw_wine_server_pid() {
  local dev ino want p
  read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 1
  want="$(printf 'server-%x-%x' "$dev" "$ino")"
  for p in $(pgrep wineserver); do
    if [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ]; then echo "$p"; return 0; fi
  done
  return 1
}

# Whether that server stays up without programs: its last -p option has no number (the
# distribution's wrapper puts -p0 before the caller's options).
pw_wine_server_persistent() {
  local pid arg last=""
  pid="$(pw_wine_server_pid)" || return 1
  while IFS= read -r -d '' arg; do
    case "$arg" in -p*) last="$arg" ;; esac
  done < "/proc/$pid/cmdline"
  [ "$last" = "-p" ]
}

pw_wine_up() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "[env] creating Wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 </dev/null || true
    # A crashing test must fail, not wait for someone to close a crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null || true
    # The server reg started is still up (it ends a moment after its last program): while it
    # runs, the persistent server below cannot start. Ending, it also writes the registry out.
    wineserver -w >/dev/null 2>&1 </dev/null || true
  fi
  # Detached from the caller's output, so a caller reading it is not held open by the server.
  # It must be the persistent one: a server that ends with its last program goes away in a
  # pause between tests, and the next test's wine then starts one that holds that test's
  # output (and so ctest's wait for it) for as long as the suite keeps the server busy.
  if ! wineserver -p >/dev/null 2>&1 </dev/null && ! pw_wine_server_persistent; then
    echo "[env] waiting for the prefix's passing Wine server to end" >&2
    wineserver -w >/dev/null 2>&1 </dev/null || true
    wineserver -p >/dev/null 2>&1 </dev/null || echo "[env] no persistent Wine server for $WINEPREFIX" >&2
  fi
  # The first Wine program starts the prefix's services, which inherit its output and live as long
  # as the server: start them here, detached, or ctest waits on the first test's pipe forever.
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
  # Likewise the desktop process (explorer.exe /desktop) that the first window starts:
  # rundll32 makes a window and ends. Only with a display: a desktop started without one
  # cannot make windows later.
  if [ -n "${DISPLAY:-}" ]; then
    wine rundll32.exe user32.dll,MessageBeep >/dev/null 2>&1 </dev/null || true
  fi
}

pw_xvfb_up() {
  if [ -n "${PW_XVFB_PID:-}" ]; then return; fi
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      local pid=$!
      # Other runs on this machine start X servers too: one may take the number between the
      # check and the start, and ours then ends. The display is ours once its lock file names
      # our server and its socket is there (by the clock, generous for a loaded machine).
      for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
          PW_XVFB_PID=$pid
          export DISPLAY=":$n"
          return
        fi
        sleep 0.1
      done
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  echo "[env] no free X display" >&2
}

pw_down() {
  wineserver -k 2>/dev/null || true
  if [ -n "${PW_XVFB_PID:-}" ]; then kill "$PW_XVFB_PID" 2>/dev/null || true; unset PW_XVFB_PID; fi
}
