#!/usr/bin/env bash
# Runs every test of Kavio: C++ unit tests (also under sanitizers), web unit
# tests, end-to-end suites in Chromium and in the real window. Installs what
# it needs first. Ends with one line: "N passed, N failed".
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

RESULTS="$KAVIO_ROOT/test-results"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
export KAVIO_BUILD KAVIO_RESULTS="$RESULTS"

broken_steps=()
# step NAME COMMAND...: a step that cannot even run (a build error, a crash
# of the runner) is reported as a failure of its own.
step() {
  local name="$1"; shift
  log "$name"
  if ! "$@"; then
    broken_steps+=("$name")
    printf '%s\n' "$name" >>"$RESULTS/broken-steps.txt"
  fi
}

install_dependencies
step "build web client" build_web
step "build C++ programs" build_native "$KAVIO_BUILD"
# Every build of one run shares one response key, so the window of the
# automation build and the stand-in service of the main build agree.
share_response_key() {
  mkdir -p "$1"
  if [ -f "$KAVIO_BUILD/response_key" ]; then
    install -m 600 "$KAVIO_BUILD/response_key" "$1/response_key"
  fi
}
share_response_key "$KAVIO_ROOT/build-asan"
share_response_key "$KAVIO_ROOT/build-automation"
# Unoptimised with line tables only: the sanitizers still see every access,
# and the build takes less than half as long as an optimised one with full
# debug information (the tests run a little slower).
step "build C++ programs with sanitizers" \
  build_native "$KAVIO_ROOT/build-asan" -DKAVIO_SANITIZE=ON "-DKAVIO_COMPONENTS=relay;service" \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1"
step "build the automation-enabled window" \
  build_native "$KAVIO_ROOT/build-automation" -DKAVIO_AUTOMATION=ON -DKAVIO_BUILD_TESTS=OFF "-DKAVIO_COMPONENTS=relay;host"

run_ctest() {
  local dir="$1" out="$2"
  # Tests that need a display get a virtual one.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --output-junit "$out"
}
# test_step NAME REPORT COMMAND...: failing tests show up in the report; the
# step itself counts as broken only when the runner left no report behind.
test_step() {
  local name="$1" report="$2"; shift 2
  log "$name"
  if ! "$@" && [ ! -s "$report" ]; then
    broken_steps+=("$name")
    printf '%s\n' "$name" >>"$RESULTS/broken-steps.txt"
  fi
}

test_step "C++ tests" "$RESULTS/ctest.xml" run_ctest "$KAVIO_BUILD" "$RESULTS/ctest.xml"
test_step "C++ tests under sanitizers" "$RESULTS/ctest-asan.xml" \
  run_ctest "$KAVIO_ROOT/build-asan" "$RESULTS/ctest-asan.xml"

# Every parser of outside bytes under libFuzzer with ASan and UBSan, each for
# 15 s from its seed corpus, two at a time (about a minute in all).
test_step "fuzzing the C++ parsers" "$RESULTS/fuzz.xml" bash -c '
  source "$0/scripts/common.sh"
  build_native "$0/build-fuzz" -DKAVIO_FUZZ=ON -DKAVIO_BUILD_TESTS=OFF -DKAVIO_COMPONENTS=relay \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" &&
  bash "$0/scripts/fuzz.sh" "$0/build-fuzz" 15' "$KAVIO_ROOT"
step "C++ format" bash "$KAVIO_ROOT/scripts/format-check.sh"

step "web lint and format" bash -c 'cd "$0/web" && npm run --silent lint && npm run --silent format:check' "$KAVIO_ROOT"
test_step "web unit tests" "$RESULTS/vitest.xml" bash -c 'cd "$0/web" && npx vitest run --reporter=default --reporter=junit --outputFile.junit="$1/vitest.xml"' \
  "$KAVIO_ROOT" "$RESULTS"

# The browser suites and the real-window suites both need the relay's fixed
# port 27777. As root each runs in a network namespace of its own (with its
# own loopback), so the two run side by side; elsewhere one after the other.
isolate=()
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  isolate=(unshare -n bash -c 'ip link set lo up && exec "$@"' bash)
fi
run_e2e() { "${isolate[@]}" bash "$KAVIO_ROOT/scripts/e2e.sh" "$1" "$RESULTS" "$2"; }
if [ "${#isolate[@]}" -gt 0 ]; then
  log "end-to-end tests in the real window (beside the Chromium suites; log follows theirs)"
  run_e2e window 200 >"$RESULTS/e2e-window.log" 2>&1 &
  window_pid=$!
  test_step "end-to-end tests in Chromium" "$RESULTS/e2e-chromium.xml" run_e2e chromium 100
  window_status=0
  wait "$window_pid" || window_status=$?
  cat "$RESULTS/e2e-window.log"
  if [ "$window_status" -ne 0 ] && [ ! -s "$RESULTS/e2e-window.xml" ]; then
    broken_steps+=("end-to-end tests in the real window")
    printf '%s\n' "end-to-end tests in the real window" >>"$RESULTS/broken-steps.txt"
  fi
else
  test_step "end-to-end tests in Chromium" "$RESULTS/e2e-chromium.xml" run_e2e chromium 100
  test_step "end-to-end tests in the real window" "$RESULTS/e2e-window.xml" run_e2e window 200
fi
# Installs the Debian package built from the main build, starts the installed
# program against the stand-in and removes the package again; it needs port
# 27777, so it runs after the window suites.
test_step "Debian package" "$RESULTS/package-check.xml" bash "$KAVIO_ROOT/scripts/package-check.sh" "$KAVIO_BUILD"

node "$KAVIO_ROOT/scripts/summary.mjs" "$RESULTS"
