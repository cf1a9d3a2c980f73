#!/usr/bin/env bash
# Start-up benchmark: time from spawn to the first service call and PSS of
# the whole process tree after 6 s, Kavio against a bare WebKitGTK window
# (floor.c, built here) and against that window showing a static copy of
# Kavio's first screen, in rounds of one run that take turns; prints medians
# and the ratios. Starts the stand-in service and a virtual display itself.
#
#   bash bench/startup/run.sh [build dir] [rounds]     (default: build, 5)
#
# Kavio's relay takes port 27777: run it alone, like the window suites.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
ROUNDS="${2:-5}"
HERE="$ROOT/bench/startup"
KAVIO="$BUILD/host/kavio"
SERVICE="${KAVIO_SERVICE:-$BUILD/service/kavio-service}"
[ -x "$SERVICE" ] || SERVICE="$ROOT/build/service/kavio-service"
[ -x "$KAVIO" ] || { echo "build kavio first: $KAVIO is missing" >&2; exit 1; }
[ -x "$SERVICE" ] || { echo "build kavio-service first: $SERVICE is missing" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cc -O2 -Wall -Wextra -o "$WORK/floor" "$HERE/floor.c" $(pkg-config --cflags --libs webkit2gtk-4.1)

# The static copy of Kavio's first screen, taken from the client in Chromium
# through the stand-in service and relay of the same build.
KAVIO_BUILD="$BUILD" node "$HERE/snapshot.mjs" "$WORK/screen"

config="$(printf '{"kavio":"%s","floor":"%s","screen":"%s","service":"%s","rounds":%d}' "$KAVIO" "$WORK/floor" "$WORK/screen" "$SERVICE" "$ROUNDS")"
xvfb-run -a -s "-screen 0 1280x1024x24" node "$HERE/run.mjs" "$config"
