#!/usr/bin/env bash
# Checks the Debian package the way a user meets it: builds it with CPack from
# a build folder, installs it with apt-get (which must bring every dependency),
# validates the installed desktop entry and AppStream metadata, starts the
# installed program with the desktop entry's command inside a virtual X
# server against a stand-in service of its own, waits for the client's first
# service call, takes a screenshot, then stops everything and removes the
# package. Exits non-zero with a message on the first failure.
#
#   bash scripts/package-check.sh [build dir]      (default: build)
#
# KAVIO_SERVICE names the stand-in service to run (default: the build
# folder's service/kavio-service, else build/service/kavio-service).
# The screenshot is kept as <build dir>/package-check.png, or in
# $KAVIO_RESULTS when that is set. Needs root (or sudo) for apt-get, and the
# relay's port 27777 free: run it alone, like the window suites.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PACKAGE=kavio
DESKTOP_ID=com.kavio.desktop
RELAY_PORT=27777
FIRST_CALL_TIMEOUT=90
SHOW_TIMEOUT=30

FAILURE=""
FAILURE_FILE=""
fail() {
  FAILURE="$*"
  printf 'package check FAILED: %s\n' "$FAILURE" >&2
  [ -z "$FAILURE_FILE" ] || printf '%s' "$FAILURE" >"$FAILURE_FILE"
  exit 1
}

# ---- Inside the virtual display: start the installed program, wait for its
# first service call, take the screenshot. --------------------------------
if [ "${1:-}" = "--in-display" ]; then
  work="$2" exec_line="$3" shot="$4"
  FAILURE_FILE="$work/display-failure"
  log_file="$work/requests.jsonl"
  # A fresh user: profile, cache and configuration in the throw-away folder,
  # and the program found on the system PATH, as the menu would find it.
  env -i DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$work/home" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    KAVIO_PROXY_TARGET="$KAVIO_PROXY_TARGET" \
    sh -c "exec $exec_line" >"$work/kavio.log" 2>&1 &
  kavio_pid=$!
  started_ms="$(date +%s%3N)"
  trap 'kill "$kavio_pid" 2>/dev/null || true; wait "$kavio_pid" 2>/dev/null || true' EXIT
  for ((i = 0; i < FIRST_CALL_TIMEOUT * 10; i++)); do
    [ -s "$log_file" ] && grep -q 'devices/active' "$log_file" && break
    if ! kill -0 "$kavio_pid" 2>/dev/null; then
      cat "$work/kavio.log" >&2
      fail "'$exec_line' exited before the client called the service"
    fi
    sleep 0.1
  done
  if ! grep -q 'devices/active' "$log_file" 2>/dev/null; then
    cat "$work/kavio.log" >&2
    fail "the client made no devices/active call within ${FIRST_CALL_TIMEOUT} s"
  fi
  waited_ms=$(($(date +%s%3N) - started_ms))
  log "the client called the service $((waited_ms / 1000)).$((waited_ms % 1000 / 100)) s after the start"
  # The start page moves on to the sign-in page once activated; on a busy
  # machine drawing it can take a while, so look again until it shows.
  colours=0
  for ((i = 0; i < SHOW_TIMEOUT; i++)); do
    sleep 1
    import -window root "$shot" || fail "the screenshot could not be taken"
    colours="$(identify -format '%k' "$shot")"
    [ "$colours" -ge 32 ] && break
  done
  [ "$colours" -ge 32 ] || fail "the window stays nearly blank ($colours colours) ${SHOW_TIMEOUT} s after the first call: $shot"
  xwininfo -root -tree >"$work/windows.txt"
  grep -q '"Kavio"' "$work/windows.txt" || fail "no window titled \"Kavio\" is on the display"
  kill -0 "$kavio_pid" 2>/dev/null || fail "kavio exited while the client was showing"
  exit 0
fi

WORK="$(mktemp -d)"
REPORT="${KAVIO_RESULTS:+$KAVIO_RESULTS/package-check.xml}"
service_pid=""
installed=""

# With KAVIO_RESULTS set (the README's test command), the outcome is also a
# JUnit report of one test case, so that the summary counts it.
write_report() {
  [ -n "$REPORT" ] || return 0
  local failure="" failures=0
  if [ "$1" -ne 0 ]; then
    failures=1
    failure="<failure message=\"$(printf '%s' "${FAILURE:-exit status $1}" |
      sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')\"/>"
  fi
  mkdir -p "$(dirname "$REPORT")"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites><testsuite name="package" tests="1" failures="%d">%s%s%s</testsuite></testsuites>\n' \
    "$failures" \
    '<testcase classname="package" name="the Debian package installs with apt, validates and starts from its menu entry">' \
    "$failure" '</testcase>' >"$REPORT"
}

cleanup() {
  local status=$?
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  if [ -n "$installed" ]; then
    log "removing $PACKAGE"
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$PACKAGE" </dev/null >"$WORK/remove.log" 2>&1; then
      cat "$WORK/remove.log" >&2
      FAILURE="${FAILURE:-removing $PACKAGE failed}"
      echo "package check FAILED: removing $PACKAGE failed" >&2
      status=1
    fi
  fi
  write_report "$status"
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT

BUILD="$(cd "${1:-$KAVIO_BUILD}" && pwd)" || fail "no build folder ${1:-$KAVIO_BUILD}"
SERVICE="${KAVIO_SERVICE:-}"
if [ -z "$SERVICE" ]; then
  SERVICE="$BUILD/service/kavio-service"
  [ -x "$SERVICE" ] || SERVICE="$KAVIO_ROOT/build/service/kavio-service"
fi
[ -x "$BUILD/host/kavio" ] || fail "$BUILD/host/kavio is not built"
[ -x "$SERVICE" ] || fail "the stand-in service $SERVICE is not built"
SHOT="${KAVIO_RESULTS:-$BUILD}/package-check.png"

install_apt_packages desktop-file-utils appstream xvfb xauth x11-utils imagemagick dpkg-dev
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed'; then
  fail "$PACKAGE is installed already; this check installs and removes it (apt-get remove $PACKAGE)"
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$RELAY_PORT") 2>/dev/null; then
  fail "port $RELAY_PORT is taken (another Kavio or relay runs); the installed program's relay needs it"
fi

# ---- Build the package ------------------------------------------------------
log "building the package in ${BUILD#$KAVIO_ROOT/}"
# Brings the program and CPack's settings up to date with the sources first.
cmake --build "$BUILD" --target kavio >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log" >&2; fail "building kavio failed"; }
rm -f "$BUILD"/${PACKAGE}_*.deb
(cd "$BUILD" && cpack -G DEB) >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$BUILD"/${PACKAGE}_*.deb)
[ -f "${debs[0]}" ] || { cat "$WORK/cpack.log" >&2; fail "cpack made no ${PACKAGE}_*.deb"; }
DEB="${debs[0]}"
depends="$(dpkg-deb -f "$DEB" Depends)"
log "$(basename "$DEB"): Depends: $depends"
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 fonts-noto-cjk gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-bad gstreamer1.0-libav; do
  grep -Eq "(^|[ ,|])$needed([ ,(|]|$)" <<<"$depends" || fail "the package does not depend on $needed"
done

# ---- Install it as a user would --------------------------------------------
apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$DEB" \
    </dev/null >"$WORK/install.log" 2>&1
}
log "installing $(basename "$DEB") with apt-get"
installed=yes
if ! apt_install; then
  # Stale package lists are the usual reason; one refresh, then it counts.
  as_root apt-get update -qq </dev/null >/dev/null 2>&1 || true
  apt_install || { cat "$WORK/install.log" >&2; fail "apt-get install $DEB failed"; }
fi
dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed' ||
  fail "$PACKAGE is not installed after apt-get install"

# ---- The installed files ----------------------------------------------------
desktop_file="/usr/share/applications/$DESKTOP_ID.desktop"
metainfo_file="/usr/share/metainfo/$DESKTOP_ID.metainfo.xml"
for f in /usr/bin/kavio "$desktop_file" "$metainfo_file" \
  "/usr/share/icons/hicolor/256x256/apps/$DESKTOP_ID.png" "/usr/share/icons/hicolor/scalable/apps/$DESKTOP_ID.svg"; do
  [ -e "$f" ] || fail "the package did not install $f"
done
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects $desktop_file"
appstreamcli validate --no-net "$metainfo_file" || fail "appstreamcli validate rejects $metainfo_file"
[ -n "$(fc-list :lang=zh family)" ] || fail "no Chinese font is installed after installing $PACKAGE"

# The menu runs the entry's Exec line; field codes (%U and the like) expand to
# nothing here, since nothing is opened with the program.
exec_line="$(sed -n 's/^Exec=//p' "$desktop_file" | head -n 1 | sed 's/ *%[a-zA-Z]//g')"
[ -n "$exec_line" ] || fail "$desktop_file has no Exec line"

# ---- Run it against a stand-in service -------------------------------------
service_port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
"$SERVICE" --port "$service_port" --data "$WORK/service" --log-requests "$WORK/requests.jsonl" \
  >"$WORK/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$service_port") 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$WORK/service.log" >&2; fail "the stand-in service exited at start"; }
  sleep 0.1
done
mkdir -p "$WORK/home" "$WORK/runtime" "$(dirname "$SHOT")"
chmod 700 "$WORK/runtime"

log "starting '$exec_line' from the desktop entry (virtual display)"
KAVIO_PROXY_TARGET="http://127.0.0.1:$service_port" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" --in-display "$WORK" "$exec_line" "$SHOT" ||
  fail "$(cat "$WORK/display-failure" 2>/dev/null || echo "the installed program did not show the client")"

log "screenshot: $SHOT"
echo "package check passed: $(basename "$DEB") installs, validates and starts"
