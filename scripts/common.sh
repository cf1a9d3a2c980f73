# Shared by the README's two commands: installs what the build needs and
# builds the web client and the C++ programs. Source it; do not run it.
set -euo pipefail

KAVIO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KAVIO_BUILD="${KAVIO_BUILD:-$KAVIO_ROOT/build}"

KAVIO_APT_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates curl openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcpp-httplib-dev libcurl4-openssl-dev libidn2-dev libbrotli-dev
  nlohmann-json3-dev libsqlite3-dev libssl-dev libqrencode-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils xdotool imagemagick webkit2gtk-driver chromium
  fonts-noto-cjk sqlite3
  # the web view plays the questions' audio and video through GStreamer;
  # --no-install-recommends would leave its decoders out
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-gl gstreamer1.0-libav
  desktop-file-utils appstream
  # fuzzing (libFuzzer ships in clang's runtime package), format and lint
  clang libclang-rt-14-dev clang-format clang-tidy
)

# Each line carries the minutes and seconds since the command started, so a
# slow step stands out in a CI log.
log() { printf '\033[1m==> [%02d:%02d] %s\033[0m\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_apt_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    log "installing Debian packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  fi
}

require_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "Node.js 20 or later with npm is required (https://nodejs.org); it is not a Debian 12 package in a recent enough version." >&2
    exit 1
  fi
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$major" -lt 20 ]; then
    echo "Node.js 20 or later is required, found $(node --version)." >&2
    exit 1
  fi
}

install_dependencies() {
  require_node
  # Both mostly wait on downloads: the web packages come in while apt works.
  log "installing web client packages (npm ci)"
  (cd "$KAVIO_ROOT/web" && npm ci --no-audit --no-fund --loglevel=error) &
  local npm_pid=$!
  local apt_status=0
  install_apt_packages "${KAVIO_APT_PACKAGES[@]}" "$@" || apt_status=$?
  if ! wait "$npm_pid"; then
    echo "npm ci failed" >&2
    return 1
  fi
  return "$apt_status"
}

build_web() {
  log "building the web client"
  (cd "$KAVIO_ROOT/web" && npm run --silent build)
}

# build_native BUILD_DIR [cmake options...]
build_native() {
  local dir="$1"; shift
  log "building C++ programs in ${dir#$KAVIO_ROOT/}"
  # Line tables only: backtraces and sanitizer reports still name file and
  # line, and each heavy translation unit compiles in about three quarters of
  # the time full debug information takes. Options given later win.
  cmake -S "$KAVIO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
