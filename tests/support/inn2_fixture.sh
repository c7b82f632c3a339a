#!/usr/bin/env bash
# A private INN2 news server on 127.0.0.1 for the network tests.
#   inn2_fixture.sh start DIR [GROUP...]   writes DIR/port (plain reader port, innd),
#                                           DIR/auth_port (nnrpd that needs AUTHINFO: user
#                                           "tester", password in DIR/password) and, when
#                                           DIR/tls/ holds cert.pem+key.pem, DIR/tls_port
#                                           (nnrpd with implicit TLS, same login rules as port)
#   inn2_fixture.sh post DIR GROUP FILE...  feeds article files (with headers) through rnews
#   inn2_fixture.sh expire DIR GROUP MSGID... cancels the articles and renumbers the group,
#                                           as expiry does: its first number moves past them
#   inn2_fixture.sh mkcerts DIR            makes DIR/tls (test CA, certificate for localhost)
#   inn2_fixture.sh stop DIR
# Runs as root. INN's programs run as the news user, who may not be able to reach DIR (a
# clone inside a private home folder): the server's own tree lives in a folder of its own
# under /tmp, named in DIR/tree and removed (its logs copied to DIR/log) by stop.
set -euo pipefail
BIN=/usr/lib/news/bin
cmd="$1"; DIR="$(mkdir -p "$2" && cd "$2" && pwd)"; shift 2
SRV=""
[ -f "$DIR/tree" ] && SRV="$(cat "$DIR/tree")"
# The record lives in a folder others may write: root acts only on a tree this script made.
case "$SRV" in
  /tmp/pellwick-inn2.*/*|*..*) SRV="" ;;
  /tmp/pellwick-inn2.?*) [ -d "$SRV" ] && [ ! -L "$SRV" ] || SRV="" ;;
  *) SRV="" ;;
esac
export INNCONF="$SRV/etc/inn.conf"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
# Starts a daemon detached from every descriptor of the caller: ctest (or any reader of
# our output) waits for all holders of its pipes, and INN's daemons would keep them forever.
detach() {
  setsid python3 -c 'import os, sys
os.closerange(3, 65536)
os.execvp(sys.argv[1], sys.argv[1:])' "$@" </dev/null &
}
as_news() { runuser -u news -- env INNCONF="$INNCONF" "$@"; }
wait_port() {
  for _ in $(seq 1 300); do
    if python3 -c "import socket,sys; s=socket.create_connection(('127.0.0.1',$1),1); s.close()" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "[inn2] port $1 did not open" >&2; return 1
}

start() {
  "$0" stop "$DIR" >/dev/null 2>&1 || true
  local keep_tls=""
  [ -d "$DIR/tls" ] && keep_tls=1
  find "$DIR" -mindepth 1 -maxdepth 1 ! -name tls -exec rm -rf {} +
  SRV="$(mktemp -d /tmp/pellwick-inn2.XXXXXX)"
  chmod 0755 "$SRV"
  echo "$SRV" > "$DIR/tree"
  export INNCONF="$SRV/etc/inn.conf"
  mkdir -p "$SRV"/{etc,db,spool/articles,spool/overview,spool/incoming/tmp,spool/outgoing,spool/archive,log,run,tmp,http}
  cp -a /etc/news/. "$SRV/etc/"
  local port; port="$(free_port)"
  python3 - "$SRV" "$port" <<'PY'
import re, sys
d, port = sys.argv[1], sys.argv[2]
p = d + '/etc/inn.conf'
s = open(p).read()
sets = {
  'domain': 'localdomain', 'pathhost': 'pellwick.test', 'port': port, 'bindaddress': '127.0.0.1',
  'mta': '"/bin/true %s"', 'pgpverify': 'false', 'doinnwatch': 'false', 'maxartsize': '0',
  'localmaxartsize': '0', 'patharchive': d+'/spool/archive', 'patharticles': d+'/spool/articles',
  'pathdb': d+'/db', 'pathetc': d+'/etc', 'pathhttp': d+'/http', 'pathincoming': d+'/spool/incoming',
  'pathlog': d+'/log', 'pathoutgoing': d+'/spool/outgoing', 'pathoverview': d+'/spool/overview',
  'pathrun': d+'/run', 'pathspool': d+'/spool', 'pathtmp': d+'/tmp', 'ovmethod': 'tradindexed',
  'hismethod': 'hisv6', 'nnrpdcheckart': 'false', 'logsitedns': 'false', 'syntaxchecks': '[ no-msgid ]',
  'status': '0', 'timer': '0', 'nnrpdloadlimit': '0', 'wireformat': 'true', 'enableoverview': 'true', 'artcutoff': '0',
}
lines = [l for l in s.splitlines() if not re.match(r'^(%s):' % '|'.join(sets), l)]
lines += ['%s: %s' % kv for kv in sets.items()]
open(p, 'w').write('\n'.join(lines) + '\n')
PY
  # storage: everything in tradspool
  printf 'method tradspool {\n    newsgroups: *\n    class: 0\n}\n' > "$SRV/etc/storage.conf"
  printf 'ME:*::\n' > "$SRV/etc/newsfeeds"
  printf '*:A:1:never:never\n' > "$SRV/etc/expire.ctl"
  # Readers: open for the plain port; the auth port's nnrpd is started with -c on its own
  # readers.conf which demands a login.
  printf 'auth "local" {\n    hosts: "*"\n    default: "<open>"\n}\naccess "all" {\n    users: "*"\n    newsgroups: "*"\n    access: RPA\n}\n' > "$SRV/etc/readers.conf"
  local pw="${PW_INN_PASSWORD:-secret123}"
  echo -n "$pw" > "$DIR/password"
  printf 'tester:%s\n' "$(openssl passwd -5 "$pw")" > "$SRV/etc/newsusers"
  printf 'auth "users" {\n    hosts: "*"\n    auth: "ckpasswd -f %s/etc/newsusers"\n}\naccess "users" {\n    users: "tester"\n    newsgroups: "*"\n    access: RPA\n}\n' "$SRV" > "$SRV/etc/readers-auth.conf"
  {
    echo "control 0000000000 0000000001 n"
    echo "control.cancel 0000000000 0000000001 n"
    echo "junk 0000000000 0000000001 y"
    for g in "$@"; do echo "$g 0000000000 0000000001 y"; done
  } > "$SRV/db/active"
  : > "$SRV/db/active.times"; : > "$SRV/db/newsgroups"; : > "$SRV/db/history"
  chown -R news:news "$SRV"
  chmod 0600 "$SRV/etc/newsusers"
  as_news "$BIN/makedbz" -i -o >/dev/null
  ( cd "$SRV" && detach runuser -u news -- env INNCONF="$INNCONF" "$BIN/innd" -f >"$SRV/log/innd.out" 2>&1; echo $! > "$DIR/innd.pid" )
  wait_port "$port"
  echo "$port" > "$DIR/port"
  local aport; aport="$(free_port)"
  ( detach runuser -u news -- env INNCONF="$INNCONF" "$BIN/nnrpd" -D -f -b 127.0.0.1 -p "$aport" \
      -c "$SRV/etc/readers-auth.conf" >"$SRV/log/nnrpd-auth.out" 2>&1; echo $! > "$DIR/nnrpd-auth.pid" )
  wait_port "$aport"
  echo "$aport" > "$DIR/auth_port"
  if [ -n "$keep_tls" ] && [ -f "$DIR/tls/cert.pem" ]; then
    # The server's copy of the key is the news user's alone.
    mkdir -p "$SRV/tls"
    cp "$DIR/tls/ca.pem" "$DIR/tls/cert.pem" "$DIR/tls/key.pem" "$SRV/tls/"
    chown -R news:news "$SRV/tls" && chmod 0600 "$SRV/tls/key.pem"
    printf 'tlscapath: %s/tls\ntlscertfile: %s/tls/cert.pem\ntlskeyfile: %s/tls/key.pem\n' "$SRV" "$SRV" "$SRV" >> "$SRV/etc/inn.conf"
    local tport; tport="$(free_port)"
    ( detach runuser -u news -- env INNCONF="$INNCONF" "$BIN/nnrpd" -D -f -b 127.0.0.1 -p "$tport" -S \
        >"$SRV/log/nnrpd-tls.out" 2>&1; echo $! > "$DIR/nnrpd-tls.pid" )
    wait_port "$tport"
    echo "$tport" > "$DIR/tls_port"
  fi
  # Readable to all but the login's hash and the key (nnrpd refuses a key others can read);
  # the clone's copy of the key stays private too.
  find "$SRV" ! -path "$SRV/etc/newsusers" ! -path "$SRV/tls/key.pem" -exec chmod a+rX {} +
  [ -f "$DIR/tls/key.pem" ] && chmod 0600 "$DIR/tls/key.pem"
  echo "[inn2] innd on 127.0.0.1:$port, auth nnrpd on $aport" >&2
}

# A test CA and a server certificate for localhost/127.0.0.1 in DIR/tls (CA in DIR/tls/ca.pem).
mkcerts() {
  local t="$DIR/tls"; mkdir -p "$t"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Pellwick Test CA" \
    -keyout "$t/ca.key" -out "$t/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$t/key.pem" -out "$t/req.csr" >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$t/ext.cnf"
  openssl x509 -req -in "$t/req.csr" -CA "$t/ca.pem" -CAkey "$t/ca.key" -CAcreateserial -days 3650 \
    -extfile "$t/ext.cnf" -out "$t/cert.pem" >/dev/null 2>&1
}

post() {
  local group="$1"; shift
  if [ -z "$SRV" ]; then echo "[inn2] no server runs for $DIR" >&2; return 1; fi
  local before; before=$(awk -v g="$group" '$1==g{print $2+0}' "$SRV/db/active")
  local batch="$SRV/tmp/batch.$$"
  # One process writes the whole batch: a few processes per article made a feed of
  # thousands of articles take minutes on a loaded machine.
  python3 - "$batch" "$@" <<'PY'
import sys
with open(sys.argv[1], 'wb') as out:
    for name in sys.argv[2:]:
        with open(name, 'rb') as f:
            data = f.read()
        out.write(b'#! rnews %d\n' % len(data))
        out.write(data)
PY
  local n=$#
  chown news:news "$batch"
  as_news "$BIN/rnews" -N < "$batch"
  rm -f "$batch"
  # rnews hands articles to innd asynchronously: wait until the group shows them all.
  # The deadline is generous: a loaded machine slows innd down, and the loop ends as soon
  # as the count is reached.
  local cnt
  for _ in $(seq 1 300); do
    cnt=$(awk -v g="$group" '$1==g{print $2+0}' "$SRV/db/active")
    [ "${cnt:-0}" -ge $(( ${before:-0} + n )) ] && return 0
    sleep 0.1
  done
  echo "[inn2] $group holds ${cnt:-0} articles, not $(( ${before:-0} + n )): the feed was refused" >&2
  return 1
}

# Waits until no process of the session led by pid $1 is left; ends the rest by force.
end_session() {
  local sid="$1" sig
  kill -- "-$sid" 2>/dev/null || true
  for sig in TERM KILL; do
    for _ in $(seq 1 50); do
      pgrep -s "$sid" >/dev/null || return 0
      sleep 0.1
    done
    [ "$sig" = TERM ] && pkill -KILL -s "$sid" 2>/dev/null || true
  done
}

expire() {
  local group="$1"; shift
  local id
  for id in "$@"; do
    as_news "$BIN/ctlinnd" -t 10 cancel "$id" >/dev/null
  done
  # the overview drops the cancelled entries, and only then does renumbering raise the
  # group's low mark
  as_news "$BIN/expireover" -s >/dev/null
  as_news "$BIN/ctlinnd" -t 10 renumber "$group" >/dev/null
}

stop() {
  for p in nnrpd-auth nnrpd-tls; do
    # each daemon leads its own session: end the forked children with it
    [ -f "$DIR/$p.pid" ] && end_session "$(cat "$DIR/$p.pid")"
    rm -f "$DIR/$p.pid"
  done
  if [ -f "$DIR/innd.pid" ]; then
    as_news "$BIN/ctlinnd" -t 5 shutdown "tests done" >/dev/null 2>&1 || true
    sleep 0.3
    # innd writes its files until it has gone: the tree is removed only after that.
    end_session "$(cat "$DIR/innd.pid")"
    rm -f "$DIR/innd.pid"
  fi
  if [ -n "$SRV" ] && [ -d "$SRV" ]; then
    mkdir -p "$DIR/log"
    cp -a "$SRV/log/." "$DIR/log/" 2>/dev/null || true
    rm -rf "$SRV"
  fi
  rm -f "$DIR/tree"
}

case "$cmd" in
  start) start "$@" ;;
  mkcerts) mkcerts ;;
  post) post "$@" ;;
  expire) expire "$@" ;;
  stop) stop ;;
  *) echo "usage: $0 start|post|expire|stop DIR ..." >&2; exit 2 ;;
esac
