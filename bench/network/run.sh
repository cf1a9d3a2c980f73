#!/usr/bin/env bash
# Network benchmark: nginx as the upstream (plain http, and https with
# HTTP/2 under a certificate from an authority made here), behind a wire
# that adds DELAY ms each way (bench/network/wire.mjs). The home page's
# calls in order and its pictures go once straight to the upstream with
# curl and once through kavio-relay; see run.mjs for what is printed.
#
#   bash bench/network/run.sh          (ROUNDS=7 DELAY=20 PICTURES=20)
#   BEFORE=/path/to/older/kavio-relay bash bench/network/run.sh
#                                      also times an earlier relay's first page
#                                      (https too when it was built with
#                                      KAVIO_RELAY_BENCH_TRUST)
#
# The relay is built for the bench in build-bench-network/ with
# KAVIO_RELAY_BENCH_TRUST, the one switch that lets it trust the bench's
# authority (product builds never have it).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
HERE="$ROOT/bench/network"
BUILD="$ROOT/build-bench-network"
DELAY="${DELAY:-20}"
PICTURES="${PICTURES:-20}"
PICTURE_BYTES=30720

source "$ROOT/scripts/common.sh"
install_apt_packages nginx-light openssl curl

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DKAVIO_COMPONENTS=relay" \
  -DKAVIO_BUILD_TESTS=OFF -DKAVIO_RELAY_BENCH_TRUST=ON >/dev/null
cmake --build "$BUILD" --target kavio-relay -j2 >/dev/null
RELAY="$BUILD/relay/kavio-relay"

source "$ROOT/bench/processes.sh"

# The bench's authority and the upstream's certificate for 127.0.0.1.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=kavio bench CA" \
  -keyout "$WORK/ca.key" -out "$WORK/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$WORK/server.key" -out "$WORK/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$WORK/san.ext"
openssl x509 -req -in "$WORK/server.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" -CAcreateserial -days 2 \
  -extfile "$WORK/san.ext" -out "$WORK/server.pem" 2>/dev/null

# Pictures of 30 KB each (random bytes: nothing compresses them).
# nginx started as root reads them as its unprivileged worker user.
chmod a+rx "$WORK"
mkdir -p "$WORK/www/images"
for i in $(seq 0 $((PICTURES - 1))); do head -c "$PICTURE_BYTES" /dev/urandom >"$WORK/www/images/p$i.png"; done

PLAIN="$(free_port)"; TLS="$(free_port)"; WIRE_PLAIN="$(free_port)"; WIRE_TLS="$(free_port)"; RELAY_PORT="$(free_port)"
start_nginx 1 "  types { image/png png; }
  server {
    listen 127.0.0.1:$PLAIN;
    listen 127.0.0.1:$TLS ssl http2;
    ssl_certificate $WORK/server.pem;
    ssl_certificate_key $WORK/server.key;
    root $WORK/www;
    location /api/ { default_type application/json; return 200 '{\"code\":0,\"data\":{\"list\":[]}}'; }
  }"
wait_port "$PLAIN"; wait_port "$TLS"

node "$HERE/wire.mjs" "$DELAY" "$WIRE_PLAIN:$PLAIN" "$WIRE_TLS:$TLS" >"$WORK/wire.out" &
pids+=($!)
wait_port "$WIRE_PLAIN"; wait_port "$WIRE_TLS"

echo "nginx :$PLAIN (http) :$TLS (https, h2) behind a ${DELAY} ms wire at :$WIRE_PLAIN :$WIRE_TLS; $(nproc) cores, $(nginx -v 2>&1)"
CONFIG=$(cat <<JSON
{"rounds": ${ROUNDS:-7}, "delay": $DELAY, "pictures": $PICTURES, "pictureBytes": $PICTURE_BYTES,
 "relay": "$RELAY", "relayPort": $RELAY_PORT, "ca": "$WORK/ca.pem", "before": "${BEFORE:-}",
 "variants": [
  {"name": "http", "origin": "http://127.0.0.1:$WIRE_PLAIN"},
  {"name": "https (HTTP/2 offered)", "origin": "https://127.0.0.1:$WIRE_TLS"}
 ]}
JSON
)
node "$HERE/run.mjs" "$CONFIG"
