#!/usr/bin/env bash
# Relay benchmark: the same client and the same local upstream, reached
# (a) straight, (b) through nginx (a plain proxy_pass on loopback) and
# (c) through kavio-relay. Prints latency and throughput side by side and
# the ratios relay/nginx and relay/straight. Starts and stops everything.
#
#   bash bench/relay/run.sh [build dir]     (default: build)
#   BEFORE=/path/to/older/kavio-relay bash bench/relay/run.sh
#                                           also times an earlier relay, side by side
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
RELAY="$BUILD/relay/kavio-relay"
HERE="$ROOT/bench/relay"
[ -x "$RELAY" ] || { echo "build kavio-relay first: $RELAY is missing" >&2; exit 1; }
# nginx is the yardstick; its package is installed when missing. It runs
# below with its own folder and a free port, apart from any system nginx.
source "$ROOT/scripts/common.sh"
install_apt_packages nginx-light

source "$ROOT/bench/processes.sh"

# Upstream.
node "$HERE/upstream.mjs" >"$WORK/upstream.port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/upstream.port" ] && break; sleep 0.05; done
UP="$(head -1 "$WORK/upstream.port")"

# nginx: a plain proxy_pass, otherwise its defaults.
NGINX_PORT="$(free_port)"
start_nginx auto "  server {
    listen 127.0.0.1:$NGINX_PORT;
    location / { proxy_pass http://127.0.0.1:$UP; }
  }"

# The relay, on a free port (27777 stays free for the browser suites).
RELAY_PORT="$(free_port)"
KAVIO_PROXY_TARGET="http://127.0.0.1:$UP" "$RELAY" --port "$RELAY_PORT" 2>/dev/null &
pids+=($!)

wait_port "$UP"; wait_port "$NGINX_PORT"; wait_port "$RELAY_PORT"

BEFORE_TARGET=""
if [ -n "${BEFORE:-}" ]; then
  [ -x "$BEFORE" ] || { echo "BEFORE=$BEFORE is not a program" >&2; exit 1; }
  BEFORE_PORT="$(free_port)"
  KAVIO_PROXY_TARGET="http://127.0.0.1:$UP" "$BEFORE" --port "$BEFORE_PORT" 2>/dev/null &
  pids+=($!)
  wait_port "$BEFORE_PORT"
fi

IMAGE_URL="http%3A%2F%2F127.0.0.1%3A$UP%2Fimg%2Fpicture.png"
if [ -n "${BEFORE:-}" ]; then
  BEFORE_TARGET=",
  {\"name\": \"before\", \"port\": $BEFORE_PORT, \"small\": \"/api/small\", \"image\": \"/proxy/image?url=$IMAGE_URL\"}"
fi
CONFIG=$(cat <<JSON
{"rounds": ${ROUNDS:-3}, "smallCount": ${SMALL_COUNT:-2000}, "imageCount": ${IMAGE_COUNT:-100}, "concurrency": ${CONCURRENCY:-4},
 "targets": [
  {"name": "straight", "port": $UP, "small": "/api/small", "image": "/img/picture.png"},
  {"name": "nginx", "port": $NGINX_PORT, "small": "/api/small", "image": "/img/picture.png"},
  {"name": "relay", "port": $RELAY_PORT, "small": "/api/small", "image": "/proxy/image?url=$IMAGE_URL"}$BEFORE_TARGET
 ]}
JSON
)
echo "upstream :$UP  nginx :$NGINX_PORT  kavio-relay :$RELAY_PORT${BEFORE:+  earlier relay :$BEFORE_PORT}  ($(nproc) cores, $(nginx -v 2>&1))"
node "$HERE/client.mjs" "$CONFIG"
