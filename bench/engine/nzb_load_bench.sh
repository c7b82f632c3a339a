#!/usr/bin/env bash
# NZB download under load: NZBGet's test server (nzbget --nserv) on 127.0.0.1 serves a
# random file (1 GiB unless told); its article cache is warmed by one untimed download;
# then the same NZB is downloaded with NZBGet's client (article cache, direct write, no
# par check or unpack) and with Pellwick's downloader (bench_NzbLoadBench: downloader,
# part files, and the yEnc decode on the engine's worker thread, as in the program), with
# 8 and with 32 connections, into folders of the same file system. Every output is compared with cmp. Prints wall time, CPU seconds per GiB (for
# Pellwick its process plus the wineserver) and the Pellwick/NZBGet ratios.
# Usage: bench/engine/nzb_load_bench.sh BUILD_DIR [MiB]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
MIB="${2:-1024}"
source "$ROOT/scripts/env.sh" "$BUILD"
W="$BUILD/nzbload"
NSPID=""
cleanup() {
  [ -n "$NSPID" ] && kill -- "-$NSPID" 2>/dev/null || true
  rm -rf "$W"
  pw_down
}
trap cleanup EXIT
pw_xvfb_up
pw_wine_up
rm -rf "$W"; mkdir -p "$W/data" "$W/cache"
head -c "${MIB}M" /dev/urandom > "$W/data/load.bin"
port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])")
setsid nzbget --nserv -d "$W/data" -c "$W/cache" -b 127.0.0.1 -p "$port" -z 750000 -v 0 </dev/null >"$W/nserv.log" 2>&1 &
NSPID=$!
for _ in $(seq 1 600); do [ -s "$W/data/load.bin.nzb" ] && break; sleep 0.5; done
prev=-1; while [ "$(stat -c %s "$W/data/load.bin.nzb")" != "$prev" ]; do prev=$(stat -c %s "$W/data/load.bin.nzb"); sleep 1; done
cp "$W/data/load.bin.nzb" "$W/load.nzb"
winpath() { echo "Z:$1" | sed 's|/|\\|g'; }

nzbget_run() {   # connections folder
  local c="$1" d="$2"
  rm -rf "$d"; mkdir -p "$d"
  /usr/bin/time -f "%e %U %S" -o "$d.time" nzbget -n -o MainDir="$d" -o DestDir="$d/dst" -o InterDir="$d/inter" \
    -o TempDir="$d/tmp" -o QueueDir="$d/queue" -o NzbDir="$d/nzb" -o Server1.Host=127.0.0.1 \
    -o Server1.Port="$port" -o Server1.Connections="$c" -o ArticleCache=700 -o DirectWrite=yes \
    -o ParCheck=manual -o Unpack=no -o WriteLog=none -o OutputMode=loggable -o DupeCheck=no \
    "$W/load.nzb" </dev/null >"$d.log" 2>&1
  cmp "$d/dst/load/load.bin" "$W/data/load.bin"
}

wineserver_cpu() {   # user+system seconds of this prefix's wineserver
  # A wineserver works in a folder named after its prefix's device and inode.
  local target pid
  target="server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
  for pid in $(pgrep -f wineserver); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
      */"$target") awk -v hz="$(getconf CLK_TCK)" '{print ($14+$15)/hz}' "/proc/$pid/stat"; return ;;
    esac
  done
  echo 0
}

pellwick_run() {   # connections folder
  local c="$1" d="$2" before after
  rm -rf "$d"; mkdir -p "$d/parts" "$d/out"
  before=$(wineserver_cpu)
  (cd "$d" && wine "$BUILD/bin/bench_NzbLoadBench.exe" "$(winpath "$W/load.nzb")" "$port" "$c" \
     "$(winpath "$d/parts")" "$(winpath "$d/out")" 2>/dev/null | tr -d '\r' > "$d.out")
  after=$(wineserver_cpu)
  echo "$(awk '{print $3, $5}' "$d.out") $(echo "$after - $before" | bc -l)" > "$d.time"
  cmp "$d/out/load.bin" "$W/data/load.bin"
}

nzbget_run 8 "$W/warm" >/dev/null
rm -rf "$W/warm"
GIB=$(echo "$MIB / 1024" | bc -l)
for c in 8 32; do
  nzbget_run "$c" "$W/ng$c"
  read -r nwall nuser nsys < "$W/ng$c.time"
  rm -rf "$W/ng$c"
  pellwick_run "$c" "$W/pw$c"
  read -r pwall pcpu wcpu < "$W/pw$c.time"
  rm -rf "$W/pw$c"
  ncpu=$(echo "($nuser + $nsys) / $GIB" | bc -l)
  pcpug=$(echo "($pcpu + $wcpu) / $GIB" | bc -l)
  printf "%d connections, %s MiB: NZBGet %.2f s wall, %.2f CPU-s/GiB; Pellwick %.2f s wall, %.2f CPU-s/GiB (process %.2f + wineserver %.2f); ratios wall %.2f, CPU %.2f\n" \
    "$c" "$MIB" "$nwall" "$ncpu" "$pwall" "$pcpug" "$pcpu" "$wcpu" \
    "$(echo "$pwall / $nwall" | bc -l)" "$(echo "$pcpug / $ncpu" | bc -l)"
done
