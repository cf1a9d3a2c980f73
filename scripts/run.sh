#!/usr/bin/env bash
# Builds Kavio and runs it against the stand-in question-bank service.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_dependencies
build_web
build_native "$KAVIO_BUILD"

service_pid=""
kavio_pid=""
# Whichever way this command ends (window closed, Ctrl-C, a kill), it takes
# the window and the stand-in service with it.
cleanup() {
  for pid in $kavio_pid $service_pid; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -z "${KAVIO_PROXY_TARGET:-}" ] && [ -x "$KAVIO_BUILD/service/kavio-service" ]; then
  log "starting the stand-in service on 127.0.0.1:8720 (QR codes confirm themselves)"
  "$KAVIO_BUILD/service/kavio-service" --auto-confirm &
  service_pid=$!
fi

log "starting Kavio"
# Started in the background and waited for, so a signal reaches the traps
# at once instead of after the window closes.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  log "no display found: running inside a virtual X server (xvfb-run)"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$KAVIO_BUILD/host/kavio" &
else
  "$KAVIO_BUILD/host/kavio" &
fi
kavio_pid=$!
wait "$kavio_pid"
