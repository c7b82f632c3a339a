#!/usr/bin/env bash
# The whole program at work, as a user runs it unattended: a private INN2 server on
# 127.0.0.1 holds a corpus made by independent encoders (yEnc from uuenview and from
# python3-yenc, UU from uuenview, MIME base64 pieces from uuenview; 1 KB to 50 MB, at least
# one 20-part file of each), and "pellwk.exe -close" downloads and decodes it from a group
# list of the group and from NZB files of the same articles, with logging off and on.
# NZBGet's client downloads the yEnc NZBs from the same server (its reader port
# that asks for a login: NZBGet sends no MODE READER, and INN's main port would keep it in
# transit mode). Its UU is left out: NZBGet 21 here stores UU articles undecoded (the
# files begin with "begin 644"), so there is nothing to compare. Every decoded file
# is compared with its original (cmp). Prints per encoding and in all: MB/s from process
# start to the last decoded file, CPU-s per GB (for Pellwick its process plus the
# wineserver), the Pellwick/NZBGet ratios, the goals beside them, and for the unattended
# runs the time from process start to the first NNTP command and from the last decoded
# file to process exit. Clients reach the server through a relay that notes their first
# command (bench/program/nntp_relay.py). Everything is written under BUILD_DIR/progbench
# and removed at the end.
# Usage: bench/program/program_bench.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd -P)"
W="$BUILD/progbench"
GROUP=pellwick.bench
CONNECTIONS=4
LIMIT=900
INN="$W/inn2"
RELAY_PID=""
[ -f "$INN/tree" ] && "$ROOT/tests/support/inn2_fixture.sh" stop "$INN" >/dev/null 2>&1 || true
WINEPREFIX="$W/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
rm -rf "$W"; mkdir -p "$W"
PW_OWN_WINEPREFIX="$W/prefix"
PW_OWN_HOME="$W/home"
source "$ROOT/scripts/env.sh" "$BUILD"
cleanup() {
  [ -n "$RELAY_PID" ] && kill "$RELAY_PID" 2>/dev/null || true
  pw_down
  wineserver -w >/dev/null 2>&1 </dev/null || true
  "$ROOT/tests/support/inn2_fixture.sh" stop "$INN" >/dev/null 2>&1 || true
  # PW_BENCH_KEEP=1 keeps the folder to look at a failed run.
  [ -n "${PW_BENCH_KEEP:-}" ] || rm -rf "$W"
}
trap cleanup EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
now() { date +%s.%N; }
calc() { awk "BEGIN{OFMT=\"%.6f\"; CONVFMT=OFMT; print $*}"; }

# 1. Server, corpus, relay.
"$ROOT/tests/support/inn2_fixture.sh" start "$INN" "$GROUP" 2>/dev/null
/usr/bin/python3 "$ROOT/demo/make_corpus.py" "$W/corpus" "$GROUP" bench
"$ROOT/tests/support/inn2_fixture.sh" post "$INN" "$GROUP" "$W"/corpus/articles/*.txt
rm -rf "$W/corpus/articles"
/usr/bin/python3 "$ROOT/bench/program/nntp_relay.py" "$(cat "$INN/port")" "$W/relay.port" "$W/relay.log" \
  </dev/null >/dev/null 2>&1 &
RELAY_PID=$!
for _ in $(seq 1 100); do [ -s "$W/relay.port" ] && break; sleep 0.1; done
PORT="$(cat "$W/relay.port")"

# 2. The program's settings in a prefix of the bench's own.
ATT="$W/att"; PARTS="$W/parts"; DATA="$W/data"
mkdir -p "$ATT" "$PARTS" "$DATA"
pw_xvfb_up
pw_wine_up
{
  echo "REGEDIT4"
  echo
  echo '[HKEY_CURRENT_USER\Software\Kestov\Pellwick\1.00]'
  echo "\"news_server\"=\"127.0.0.1\""
  echo "\"news_port\"=\"$PORT\""
  echo "\"SearchString\"=\"$(cat "$W/corpus/search.txt")\""
  echo "\"FilterString\"=\"\""
  echo "\"PicDir\"=\"$(winpath "$ATT" | sed 's/\\/\\\\/g')\""
  echo "\"PartsDir\"=\"$(winpath "$PARTS" | sed 's/\\/\\\\/g')\""
  for name in HistoryFolder CacheFolder QueueFolder ScheduleFolder TwitsFolder FoldersFolder PWNetFolder \
              MessageIdFolder XMLFolder SplashFolder GroupListFolder MasterListFolder LogFolder PostFolder; do
    echo "\"$name\"=\"$(winpath "$DATA" | sed 's/\\/\\\\/g')\""
  done
  echo '"nUPOptions"=dword:00000020'
  echo '"ShowTips"=dword:00000000'
  echo '"SoundOption"=dword:00000000'
  echo '"DialOption"=dword:00000000'
  echo '"StartFrom"=dword:00000000'
  printf '"DLConnections"=dword:%08x\n' "$CONNECTIONS"
  # The program's windows live in a Wine virtual desktop of their own. Straight on Xvfb,
  # with no window manager, Wine's X11 driver waits about 2 s for a window manager's
  # answer that never comes at each of three steps of the shut-down (closing the main
  # window, the picture viewer, the tray icon): 6 of the 6.3 s from the last decoded file
  # to the exit belonged to the bench's display, not to the program. A user's desktop has
  # a window manager.
  echo
  echo '[HKEY_CURRENT_USER\Software\Wine\Explorer]'
  echo '"Desktop"="pwbench"'
  echo
  echo '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]'
  echo '"pwbench"="1024x768"'
} > "$W/settings.reg"
wine reg import "$(winpath "$W/settings.reg")" >/dev/null 2>&1 </dev/null
wine "$BUILD/bin/pw_demo_setup.exe" server </dev/null
wine "$BUILD/bin/pw_demo_setup.exe" list "$(winpath "$DATA/bench.lst")" "$GROUP" </dev/null
# Every run starts from these settings and this list: no history, no queue, no parts.
cp -a "$DATA" "$W/data.clean"

wineserver_cpu() {   # user+system seconds of this prefix's wineserver
  local target pid
  target="server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
  for pid in $(pgrep -x wineserver); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
      */"$target") awk -v hz="$(getconf CLK_TCK)" '{print ($14+$15)/hz}' "/proc/$pid/stat"; return ;;
    esac
  done
  echo 0
}

# Names, encodings and sizes of the corpus files.
declare -A ENC SIZE
while read -r name enc size; do ENC[$name]=$enc; SIZE[$name]=$size; done < "$W/corpus/encodings.txt"
names_of() {   # the files of an encoding ("all", "yenc" for both yEnc encoders, or one encoding)
  local n
  for n in "${!ENC[@]}"; do
    case "$1" in
      all) echo "$n" ;;
      yenc) case "${ENC[$n]}" in yenc*) echo "$n" ;; esac ;;
      *) [ "${ENC[$n]}" = "$1" ] && echo "$n" ;;
    esac
  done | sort
}
bytes_of() { local s=0 n; for n in $(names_of "$1"); do s=$((s + SIZE[$n])); done; echo "$s"; }

# Checks every file of the set in the folder against its original and prints the newest
# modification time among them (when the last one was decoded); fails on any difference.
check_outputs() {   # set folder label
  local n last=0 t
  for n in $(names_of "$1"); do
    if ! cmp -s "$2/$n" "$W/corpus/orig/$n"; then
      echo "FAILED: $3: $n is missing or differs from its original" >&2
      return 1
    fi
    t=$(stat -c %.9Y "$2/$n")
    last=$(calc "($t > $last ? $t : $last)")
  done
  echo "$last"
}

# One unattended program run: prints "wall_to_last_file cpu_per_gb first_command_s exit_after_last_s".
pellwick_run() {   # label set file [switches...]
  local label="$1" set="$2" file="$3"; shift 3
  rm -rf "$ATT" "$PARTS" "$DATA"; mkdir -p "$ATT" "$PARTS"; cp -a "$W/data.clean" "$DATA"
  : > "$W/relay.log"
  local ws0 ws1 t0 t1 rc=0 last
  ws0=$(wineserver_cpu)
  t0=$(now)
  (cd "$W" && timeout -k 10 "$LIMIT" /usr/bin/time -f "%U %S" -o "$W/run.time" \
     wine "$BUILD/bin/pellwk.exe" -close "$@" "$(winpath "$file")" </dev/null >/dev/null 2>&1) || rc=$?
  t1=$(now)
  ws1=$(wineserver_cpu)
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: $label: pellwk.exe ended with $rc" >&2
    wineserver -k >/dev/null 2>&1 </dev/null || true; pw_wine_up
    return 1
  fi
  last=$(check_outputs "$set" "$ATT" "$label") || return 1
  local first; first=$(sort -n "$W/relay.log" | head -1)
  [ -n "$first" ] || first=$t0
  read -r user sys < "$W/run.time"
  calc "$last - $t0, ($user + $sys + $ws1 - $ws0) / ($(bytes_of "$set") / 1e9), $first - $t0, $t1 - $last"
}

nzbget_run() {   # label set nzb: prints "wall_to_last_file cpu_per_gb"
  local label="$1" set="$2" nzb="$3" d="$W/nzbget" t0 last stem
  rm -rf "$d"; mkdir -p "$d"
  stem="$(basename "$nzb" .nzb)"
  t0=$(now)
  timeout -k 10 "$LIMIT" /usr/bin/time -f "%U %S" -o "$d.time" nzbget -n -o MainDir="$d" -o DestDir="$d/dst" \
    -o InterDir="$d/inter" -o TempDir="$d/tmp" -o QueueDir="$d/queue" -o NzbDir="$d/nzb" \
    -o Server1.Host=127.0.0.1 -o Server1.Port="$(cat "$INN/auth_port")" -o Server1.Username=tester \
    -o Server1.Password="$(cat "$INN/password")" -o Server1.Connections="$CONNECTIONS" \
    -o ArticleCache=700 -o DirectWrite=yes -o ParCheck=manual -o Unpack=no -o WriteLog=none \
    -o OutputMode=loggable -o DupeCheck=no "$nzb" </dev/null >"$d.log" 2>&1 || {
      echo "FAILED: $label: nzbget ended with an error" >&2; return 1; }
  last=$(check_outputs "$set" "$d/dst/$stem" "$label") || return 1
  read -r user sys < "$d.time"
  rm -rf "$d"
  calc "$last - $t0, ($user + $sys) / ($(bytes_of "$set") / 1e9)"
}

# 3. The runs. One warm-up download fills the server's page cache and Wine's.
pellwick_run warm-up all "$W/corpus/corpus.nzb" >/dev/null
MB() { calc "$(bytes_of "$1") / 1e6"; }
printf '\n%-34s %8s %9s %8s %10s | %8s %10s | %7s %7s  %s\n' run MB "s to last" MB/s CPU-s/GB NZBGet CPU-s/GB wall CPU goal
row() {   # label set pellwick-figures [nzbget-figures] [goal]
  local label="$1" set="$2" p="$3" n="${4:-}" goal="${5:-}" pw pc nw nc mb
  read -r pw pc _ <<< "$p"
  mb=$(MB "$set")
  if [ -n "$n" ]; then
    read -r nw nc <<< "$n"
    printf '%-34s %8.1f %9.2f %8.1f %10.2f | %8.1f %10.2f | %7.2f %7.2f  %s\n' "$label" "$mb" "$pw" \
      "$(calc "$mb / $pw")" "$pc" "$(calc "$mb / $nw")" "$nc" "$(calc "$pw / $nw")" "$(calc "$pc / $nc")" "$goal"
  else
    printf '%-34s %8.1f %9.2f %8.1f %10.2f | %8s %10s | %7s %7s  %s\n' "$label" "$mb" "$pw" \
      "$(calc "$mb / $pw")" "$pc" - - - - "$goal"
  fi
}
for enc in yenc-uuenview yenc-python uu mime; do
  p=$(pellwick_run "$enc NZB" "$enc" "$W/corpus/corpus-$enc.nzb")
  n=""
  case "$enc" in yenc*) n=$(nzbget_run "$enc NZB" "$enc" "$W/corpus/corpus-$enc.nzb") ;; esac
  row "$enc, NZB, log off" "$enc" "$p" "$n"
done
p=$(pellwick_run "yEnc NZB" yenc "$W/corpus/corpus-yenc.nzb")
n=$(nzbget_run "yEnc NZB" yenc "$W/corpus/corpus-yenc.nzb")
row "yEnc (NZBGet's share), NZB" yenc "$p" "$n" "wall <= 1.5"
declare -A ALL
for kind in list nzb; do
  file="$DATA/bench.lst"; [ "$kind" = nzb ] && file="$W/corpus/corpus.nzb"
  for logging in off on; do
    sw=(); [ "$logging" = on ] && sw=(-log)
    ALL[$kind-$logging]=$(pellwick_run "all, $kind, log $logging" all "$file" "${sw[@]}")
  done
  off=${ALL[$kind-off]%% *}; on=${ALL[$kind-on]%% *}
  row "all, $kind, log off" all "${ALL[$kind-off]}"
  row "all, $kind, log on" all "${ALL[$kind-on]}" "" "log on/off $(printf %.2f "$(calc "$on / $off")") (goal <= 1.2)"
done
echo
echo "Goal per encoding: the program decodes at no less than half of the same decoder's own benchmark"
echo "(bench_YEncBench, bench_MimeBench); the MB/s above include the download."
for kind in list nzb; do
  read -r _ _ first tail <<< "${ALL[$kind-off]}"
  printf 'unattended %s run, log off: process start to first NNTP command %.2f s, last decoded file to exit %.2f s (goal: each < 1 s)\n' \
    "$kind" "$first" "$tail"
done
