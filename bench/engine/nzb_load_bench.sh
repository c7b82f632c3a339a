#!/usr/bin/env bash
# NZB download under load: NZBGet's test server (nzbget --nserv) on 127.0.0.1 serves a
# random file (1 GiB unless told) and, as a release is posted, the same bytes as 20 files
# of about 51 MiB in one NZB; its article cache is warmed by one untimed download of each.
# Then each NZB is downloaded with NZBGet's client (article cache, direct write, no par
# check or unpack) and with Pellwick's downloader (bench_NzbLoadBench: downloader, part
# files, and the yEnc decode on the engine's worker thread, as in the program: a set is
# decoded once all its articles are in, earlier sets while later ones download), with 8
# and with 32 connections, into folders of the same file system. Every output is compared
# with cmp. Prints wall time, CPU seconds per GiB (for Pellwick its process plus the
# wineserver), the Pellwick/NZBGet ratios against their goals (at most 1.0 for the
# release), what bounds Pellwick after the last article is stored, and the downloader's
# dispatch figure from bench_DownloadQueueBench.
# Usage: bench/engine/nzb_load_bench.sh BUILD_DIR [MiB]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
MIB="${2:-1024}"
FILES=20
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
rm -rf "$W"; mkdir -p "$W/data/rel" "$W/cache"
head -c "${MIB}M" /dev/urandom > "$W/data/load.bin"
# The release: the same bytes cut into FILES files (rel00.bin ...), one NZB for the folder.
split -n "$FILES" -d -a 2 --additional-suffix=.bin "$W/data/load.bin" "$W/data/rel/rel"
port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])")
setsid nzbget --nserv -d "$W/data" -c "$W/cache" -b 127.0.0.1 -p "$port" -z 750000 -v 0 </dev/null >"$W/nserv.log" 2>&1 &
NSPID=$!
for nzb in load.bin.nzb rel.nzb; do
  for _ in $(seq 1 600); do [ -s "$W/data/$nzb" ] && break; sleep 0.5; done
  prev=-1; while [ "$(stat -c %s "$W/data/$nzb")" != "$prev" ]; do prev=$(stat -c %s "$W/data/$nzb"); sleep 1; done
done
cp "$W/data/load.bin.nzb" "$W/load.nzb"
cp "$W/data/rel.nzb" "$W/rel.nzb"
winpath() { echo "Z:$1" | sed 's|/|\\|g'; }

# The files an NZB names, as "downloaded-name original-path" lines.
expected() {   # nzb
  case "$1" in
    load) echo "load.bin $W/data/load.bin" ;;
    rel) for f in "$W/data/rel"/*.bin; do echo "$(basename "$f") $f"; done ;;
  esac
}

check_outputs() {   # nzb folder-with-the-files
  local name orig
  while read -r name orig; do cmp "$2/$name" "$orig"; done < <(expected "$1")
}

nzbget_run() {   # nzb connections folder
  local n="$1" c="$2" d="$3"
  rm -rf "$d"; mkdir -p "$d"
  /usr/bin/time -f "%e %U %S" -o "$d.time" nzbget -n -o MainDir="$d" -o DestDir="$d/dst" -o InterDir="$d/inter" \
    -o TempDir="$d/tmp" -o QueueDir="$d/queue" -o NzbDir="$d/nzb" -o Server1.Host=127.0.0.1 \
    -o Server1.Port="$port" -o Server1.Connections="$c" -o ArticleCache=700 -o DirectWrite=yes \
    -o ParCheck=manual -o Unpack=no -o WriteLog=none -o OutputMode=loggable -o DupeCheck=no \
    "$W/$n.nzb" </dev/null >"$d.log" 2>&1
  check_outputs "$n" "$d/dst/$n"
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

pellwick_run() {   # nzb connections folder sets
  local n="$1" c="$2" d="$3" sets="$4" before after
  rm -rf "$d"; mkdir -p "$d/parts" "$d/out"
  before=$(wineserver_cpu)
  (cd "$d" && wine "$BUILD/bin/bench_NzbLoadBench.exe" "$(winpath "$W/$n.nzb")" "$port" "$c" \
     "$(winpath "$d/parts")" "$(winpath "$d/out")" "$sets" 2>/dev/null | tr -d '\r' > "$d.out")
  after=$(wineserver_cpu)
  # wall cpu downloaded decoded-before first-decoded wineserver-cpu
  echo "$(awk '{print $3, $5, $14, $16, $18}' "$d.out") $(echo "$after - $before" | bc -l)" > "$d.time"
  check_outputs "$n" "$d/out"
  # Parts are deleted only after a good decode: none may be left.
  [ -z "$(ls -A "$d/parts" | grep -i '\.pwt$' || true)" ] || { echo "part files left in $d/parts"; return 1; }
}

verdict() { if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo met; else echo MISSED; fi; }

for n in load rel; do nzbget_run "$n" 8 "$W/warm" >/dev/null; rm -rf "$W/warm"; done
GIB=$(echo "$MIB / 1024" | bc -l)
for n in load rel; do
  if [ "$n" = load ]; then sets=1; what="one ${MIB} MiB file"; else sets=$FILES; what="release of $FILES files of $(echo "$MIB / $FILES" | bc -l | xargs printf '%.1f') MiB"; fi
  for c in 8 32; do
    nzbget_run "$n" "$c" "$W/ng$c"
    read -r nwall nuser nsys < "$W/ng$c.time"
    rm -rf "$W/ng$c"
    pellwick_run "$n" "$c" "$W/pw$c" "$sets"
    read -r pwall pcpu pdown pbefore pfirst wcpu < "$W/pw$c.time"
    rm -rf "$W/pw$c"
    ncpu=$(echo "($nuser + $nsys) / $GIB" | bc -l)
    pcpug=$(echo "($pcpu + $wcpu) / $GIB" | bc -l)
    rwall=$(echo "$pwall / $nwall" | bc -l)
    rcpu=$(echo "$pcpug / $ncpu" | bc -l)
    printf "%s, %d connections: NZBGet %.2f s wall, %.2f CPU-s/GiB; Pellwick %.2f s wall, %.2f CPU-s/GiB (process %.2f + wineserver %.2f); ratios wall %.2f, CPU %.2f\n" \
      "$what" "$c" "$nwall" "$ncpu" "$pwall" "$pcpug" "$pcpu" "$wcpu" "$rwall" "$rcpu"
    printf "  Pellwick: last article stored at %.2f s (download %.2f x NZBGet's whole wall), then %.2f s to the last decoded file; sets decoded before the last article: %d of %d (first at %.2f s)\n" \
      "$pdown" "$(echo "$pdown / $nwall" | bc -l)" "$(echo "$pwall - $pdown" | bc -l)" "$pbefore" "$sets" "$pfirst"
    if [ "$n" = rel ]; then
      printf "  goals: wall at most 1.0x NZBGet (%.2f: %s), CPU per GiB at most 1.0x (%.2f: %s)\n" \
        "$rwall" "$(verdict "$rwall" 1.0)" "$rcpu" "$(verdict "$rcpu" 1.0)"
    else
      printf "  bound: the whole set is decoded after its last article (the page cache filled with the output): %.2f s of the %.2f s\n" \
        "$(echo "$pwall - $pdown" | bc -l)" "$pwall"
    fi
  done
done
# The downloader's dispatch goal (oldest first, at most 2x from 1,000 to 100,000 queued).
(cd "$W" && wine "$BUILD/bin/bench_DownloadQueueBench.exe" 2>/dev/null | tr -d '\r' |
  grep "^Dispatch cycle (next.*oldest first") || echo "dispatch figure: bench_DownloadQueueBench gave none"
