#!/usr/bin/env bash
# yEnc block decoding beside the `yencode` npm package (the SIMD decoder the fastest
# Usenet clients use), on the same bytes in one run. One data file is made first: random
# bytes, yEnc-encoded in lines of 128 with CR LF by yencode's own encoder (independent of
# Pellwick's decoder). Then yencode's decodeTo (no dot stripping, the same work as
# Pellwick's block decoder) and bench_YEncBench --file (Pellwick's block decoder on its
# best path) each decode it, best of several passes; both outputs are checked against the
# random bytes. Prints input MiB/s of each and the ratio Pellwick / yencode.
# Node runs natively and Pellwick under Wine; a decoding loop makes no system calls, so
# Wine adds nothing to it.
# yencode is installed from the npm registry into BUILD_DIR/yencode-npm on first use (the
# npm client here skips install scripts, so it is built with node-gyp in its folder).
# The default size is that of one part (750 KiB decoded), which stays in the caches as a
# decoder's working buffer does; a larger one measures the memory as much as the decoder.
# Usage: bench/decode/yenc_compare.sh BUILD_DIR [KiB of decoded data, default 750]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
KIB="${2:-750}"
NPM="$BUILD/yencode-npm"
# npm's and npx's download caches too stay in the build folder, not in the user's home.
export npm_config_cache="$NPM/npm-cache"
W="$BUILD/yenc_compare"
EXE="$BUILD/bin/bench_YEncBench.exe"
[ -x "$EXE" ] || { echo "build first: $EXE is missing" >&2; exit 1; }

if [ ! -f "$NPM/node_modules/yencode/build/Release/yencode.node" ]; then
  echo "[yenc] installing yencode from the npm registry into $NPM" >&2
  mkdir -p "$NPM"
  (cd "$NPM" && npm install --ignore-scripts --no-audit --no-fund yencode >/dev/null)
  (cd "$NPM/node_modules/yencode" && npx --yes node-gyp rebuild --nodedir=/usr >"$NPM/node-gyp.log" 2>&1) ||
    { tail -20 "$NPM/node-gyp.log" >&2; exit 1; }
fi

source "$ROOT/scripts/env.sh" "$BUILD"
cleanup() { rm -rf "$W"; pw_down; }
trap cleanup EXIT
rm -rf "$W"; mkdir -p "$W"
head -c "$((KIB * 1024))" /dev/urandom >"$W/data.bin"

# The data file first (yencode's encoder), then the two decoders in turn, three times each,
# so both see the same share of the machine's load; the best figure of each counts.
YENCODE="$NPM/node_modules/yencode" node -e '
const fs = require("fs"); const y = require(process.env.YENCODE);
fs.writeFileSync(process.argv[2], y.encode(fs.readFileSync(process.argv[1]), 128));' "$W/data.bin" "$W/data.yenc"
cat >"$W/node_decode.js" <<'JS'
const fs = require('fs');
const y = require(process.env.YENCODE);
const [raw, encPath] = process.argv.slice(2);
const data = fs.readFileSync(raw);
const enc = fs.readFileSync(encPath);
const out = Buffer.alloc(enc.length);
const n = y.decodeTo(enc, out, false);
if (n !== data.length || !out.subarray(0, n).equals(data)) { console.log('NODE FAILED'); process.exit(1); }
const rounds = Math.max(1, Math.floor((1 << 30) / enc.length));
let best = Infinity;
for (let t = 0; t < 9; ++t) {
  const s = process.hrtime.bigint();
  for (let r = 0; r < rounds; ++r) y.decodeTo(enc, out, false);
  const secs = Number(process.hrtime.bigint() - s) / 1e9 / rounds;
  if (secs < best) best = secs;
}
console.log(`NODE ${enc.length} ${best.toFixed(9)} ${(enc.length / 1048576 / best).toFixed(1)}`);
JS
pw_wine_up
node_mibs=0; pw_mibs=0; bytes=0
best() { python3 -c "print(max($1, $2))"; }
for round in 1 2 3; do
  NODE_LINE=$(YENCODE="$NPM/node_modules/yencode" node "$W/node_decode.js" "$W/data.bin" "$W/data.yenc")
  case "$NODE_LINE" in NODE\ [0-9]*) ;; *) echo "yencode gave no figure: $NODE_LINE" >&2; exit 1 ;; esac
  PW_OUT=$(cd "$W" && wine "$EXE" --file "$(winepath -w "$W/data.yenc" 2>/dev/null)" "$(winepath -w "$W/data.bin" 2>/dev/null)")
  PW_LINE=$(echo "$PW_OUT" | grep '^FILE ' || true)
  [ -n "$PW_LINE" ] || { echo "$PW_OUT" >&2; echo "Pellwick's decoder gave no figure" >&2; exit 1; }
  read -r _ bytes _ pw_now <<<"$PW_LINE"
  read -r _ _ _ node_now <<<"$NODE_LINE"
  echo "round $round: yencode $node_now MiB/s, Pellwick $pw_now MiB/s"
  node_mibs=$(best "$node_mibs" "$node_now"); pw_mibs=$(best "$pw_mibs" "$pw_now")
done
echo "$PW_OUT" | grep -v '^FILE ' || true
echo "yEnc data file: $KIB KiB decoded, $bytes bytes encoded (lines of 128, CR LF); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "yencode decodeTo (node $(node --version), native), best of 3:   $node_mibs MiB/s input"
echo "Pellwick block decoder (under Wine), best of 3:                 $pw_mibs MiB/s input"
python3 -c "print('ratio Pellwick / yencode: %.2f (goal: at least 1.0)' % ($pw_mibs / $node_mibs))"
