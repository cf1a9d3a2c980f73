#!/usr/bin/env bash
# The home page in the real kavio window, with the stand-in service behind
# the slow wire (bench/network/wire.mjs, DELAY ms each way): the time from
# the start of the page's navigation until its last picture is drawn, with
# the relay of this tree (AFTER) against the relay from before kept
# connections and pooled pictures (BEFORE, commit 6ffcfa0), round by round
# in turn; see home.mjs for what is measured and printed.
#
#   bash bench/network/home.sh          (ROUNDS=7 DELAY=20)
#   AFTER=/path/kavio BEFORE=/path/kavio SERVICE=/path/kavio-service \
#     bash bench/network/home.sh        takes the three programs as given
#                                       (automation builds that share one
#                                       response key with the service)
#
# Otherwise it builds them, with ccache when installed:
#   build-bench-home-web/     the web client of this tree, embedded in both
#   build-bench-home-after/   this tree: kavio (automation) and kavio-service
#   build-bench-home-before/  src/ is this tree's CMake files, common/ and
#                             host/ with relay/ as of 6ffcfa0 (its interface
#                             to the host is unchanged since), build/ its
#                             kavio (automation), with the after build's key
# Both windows are the same client and host; only the relay differs.
#
# kavio's relay binds 127.0.0.1:27777: the run goes into a network namespace
# of its own (root with unshare), else it waits for the window suites' lock.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
HERE="$ROOT/bench/network"
DELAY="${DELAY:-20}"
ROUNDS="${ROUNDS:-7}"
BEFORE_COMMIT=6ffcfa0

source "$ROOT/scripts/common.sh"
install_apt_packages webkit2gtk-driver xvfb xauth sqlite3
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
fi

if [ -z "${AFTER:-}" ] || [ -z "${BEFORE:-}" ] || [ -z "${SERVICE:-}" ]; then
  if [ -n "${AFTER:-}${BEFORE:-}${SERVICE:-}" ]; then
    echo "AFTER, BEFORE and SERVICE go together (one response key); give all three or none" >&2
    exit 2
  fi
  WEB="$ROOT/build-bench-home-web"
  AFTER_BUILD="$ROOT/build-bench-home-after"
  BEFORE_TREE="$ROOT/build-bench-home-before/src"
  BEFORE_BUILD="$ROOT/build-bench-home-before/build"

  require_node
  [ -d "$ROOT/web/node_modules" ] || (cd "$ROOT/web" && npm ci --no-audit --no-fund --loglevel=error)
  log "building the web client into ${WEB#"$ROOT"/}"
  (cd "$ROOT/web" && npx vite build --logLevel warn --outDir "$WEB" --emptyOutDir)

  build_native "$AFTER_BUILD" -DKAVIO_AUTOMATION=ON -DKAVIO_BUILD_TESTS=OFF \
    "-DKAVIO_COMPONENTS=relay;service;host" "-DKAVIO_WEB_DIST=$WEB" >/dev/null

  # Files keep their times (the working tree's, the commit's), so an
  # unchanged tree rebuilds nothing.
  log "putting together the tree with the relay of $BEFORE_COMMIT"
  rm -rf "$BEFORE_TREE"
  mkdir -p "$BEFORE_TREE"
  (cd "$ROOT" && git ls-files -z -- CMakeLists.txt cmake common host | xargs -0 cp -p --parents -t "$BEFORE_TREE")
  git -C "$ROOT" archive "$BEFORE_COMMIT" relay | tar -x -C "$BEFORE_TREE"
  mkdir -p "$BEFORE_BUILD"
  install -m 600 "$AFTER_BUILD/response_key" "$BEFORE_BUILD/response_key"
  # build_native configures the tree at KAVIO_ROOT: here, for this one call,
  # the put-together tree.
  KAVIO_ROOT="$BEFORE_TREE" build_native "$BEFORE_BUILD" -DKAVIO_AUTOMATION=ON -DKAVIO_BUILD_TESTS=OFF \
    "-DKAVIO_COMPONENTS=relay;host" "-DKAVIO_WEB_DIST=$WEB" >/dev/null
  AFTER="$AFTER_BUILD/host/kavio"
  BEFORE="$BEFORE_BUILD/host/kavio"
  SERVICE="$AFTER_BUILD/service/kavio-service"
fi
for program in "$AFTER" "$BEFORE" "$SERVICE"; do
  [ -x "$program" ] || { echo "missing: $program" >&2; exit 1; }
done

# In the environment, not on a command line: a closed window is waited for
# by looking for its executable among the command lines.
KAVIO_HOME_BENCH=$(printf '{"after":"%s","before":"%s","service":"%s","rounds":%d,"delay":%d}' \
  "$AFTER" "$BEFORE" "$SERVICE" "$ROUNDS" "$DELAY")
export KAVIO_HOME_BENCH
run=(xvfb-run -a -s "-screen 0 1280x1024x24" node "$HERE/home.mjs")
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up && exec "$@"' bash "${run[@]}"
else
  flock /tmp/kavio-e2e.lock "${run[@]}"
fi
