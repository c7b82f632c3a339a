#!/usr/bin/env bash
# Test CA, server certificates and one `openssl s_server` per certificate on 127.0.0.1.
# Usage: tls_fixture.sh start DIR   (writes DIR/ports.txt: "<name> <port>" lines and
#                                    DIR/<name>.log, each server's output)
#        tls_fixture.sh stop DIR    (stops the servers this script started)
set -euo pipefail
cmd="$1"
dir="$2"

stop_servers() {
  if [ -f "$dir/pids" ]; then
    while read -r pid; do
      kill "$pid" 2>/dev/null || true
    done < "$dir/pids"
    rm -f "$dir/pids"
  fi
}

if [ "$cmd" = stop ]; then
  stop_servers
  exit 0
fi

stop_servers
rm -rf "$dir"
mkdir -p "$dir/ca/newcerts"
cd "$dir"
: > ca/index.txt
echo 1000 > ca/serial

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = testca
[ testca ]
dir = ./ca
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
organizationName = optional
[ v3_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ server_good ]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, DNS:*.pw.test, IP:127.0.0.1
[ server_localhost ]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[ server_other ]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
CNF

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

newkey ca.key
openssl req -new -x509 -key ca.key -out ca.pem -days 30 -subj "/O=Pellwick Test/CN=Pellwick Test CA" \
  -config ca.cnf -extensions v3_ca

# name, subject CN, extensions section, start, end
issue() {
  newkey "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/O=Pellwick Test Servers/CN=$2" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" \
    -extensions "$3" -startdate "$4" -enddate "$5" -notext 2>/dev/null
}
now=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+20 days' +%Y%m%d%H%M%SZ)
issue good localhost server_good "$now" "$later"
issue wronghost other.example server_other "$now" "$later"
issue expired localhost server_localhost 20200101000000Z 20210101000000Z
issue notyet localhost server_localhost 20990101000000Z 21000101000000Z
newkey selfsigned.key
openssl req -new -x509 -key selfsigned.key -out selfsigned.pem -days 30 \
  -subj "/O=Nobody/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null

servers="good wronghost expired notyet selfsigned oldtls"
cp good.pem oldtls.pem
cp good.key oldtls.key
: > ports.txt
for name in $servers; do
  # -rev answers every line with the line reversed: enough to see data both ways.
  extra=()
  case $name in
    # The protocol trace shows the server name the client sent (SNI).
    good) extra=(-trace) ;;
    # Offers nothing newer than TLS 1.1.
    oldtls) extra=(-tls1_1 -cipher DEFAULT@SECLEVEL=0) ;;
  esac
  setsid openssl s_server -accept 127.0.0.1:0 -cert "$name.pem" -key "$name.key" -rev "${extra[@]}" \
    </dev/null >"$name.log" 2>&1 &
  echo $! >> pids
done
for name in $servers; do
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^ACCEPT .*:\([0-9][0-9]*\)$/\1/p' "$name.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  if [ -z "$port" ]; then
    stop_servers
    echo "s_server for $name did not start:" >&2
    cat "$name.log" >&2
    exit 1
  fi
  echo "$name $port" >> ports.txt
done
cat ports.txt
