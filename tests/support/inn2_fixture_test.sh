#!/usr/bin/env bash
# The INN2 fixture itself, on a private folder of its own (DIR): start may run twice, the
# login and key files are nobody else's, a feed that lands nothing fails, and stop leaves
# no daemon running and nothing under /tmp.
set -uo pipefail
F="$(cd "$(dirname "$0")" && pwd)/inn2_fixture.sh"
DIR="$1"
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails+1)); }
rm -rf "$DIR"; mkdir -p "$DIR"

"$F" mkcerts "$DIR" || fail "mkcerts"
"$F" start "$DIR" pellwick.selftest >/dev/null 2>&1 || fail "first start"
first="$(cat "$DIR/tree")"
"$F" start "$DIR" pellwick.selftest >/dev/null 2>&1 || fail "second start"
tree="$(cat "$DIR/tree")"
[ -e "$first" ] && fail "the first start's tree $first is still there after the second start"

# The login's hash and the server's key: readable by the news user only.
for f in "$tree/etc/newsusers" "$tree/tls/key.pem" "$DIR/tls/key.pem" "$DIR/tls/ca.key"; do
  mode="$(stat -c %a "$f")" || { fail "$f missing"; continue; }
  [ "${mode: -1}" = 0 ] && [ "${mode: -2:1}" = 0 ] || fail "$f has mode $mode"
done

# A feed that lands no article fails instead of reporting success.
junk="$DIR/junk.txt"; printf 'not an article\n' > "$junk"
"$F" post "$DIR" pellwick.selftest "$junk" >/dev/null 2>&1 && fail "a rejected article was reported as fed"

groups=""
for p in innd nnrpd-auth nnrpd-tls; do groups="$groups $(cat "$DIR/$p.pid")"; done
"$F" stop "$DIR" || fail "stop"
for g in $groups; do
  left="$(pgrep -g "$g" 2>/dev/null || true)"
  [ -z "$left" ] || fail "process group $g still runs after stop: $left"
done
[ -e "$tree" ] && fail "the server's tree $tree is still there after stop"

# A feed without a running server fails, and leaves nothing in /tmp.
before="$(ls /tmp | grep -c '^batch\.' || true)"
"$F" post "$DIR" pellwick.selftest "$junk" >/dev/null 2>&1 && fail "a feed without a server was reported as fed"
after="$(ls /tmp | grep -c '^batch\.' || true)"
[ "$before" = "$after" ] || fail "a feed without a server left a batch file in /tmp"

rm -rf "$DIR"
[ "$fails" = 0 ] && echo "inn2 fixture: all checks passed"
exit $((fails > 0))
