#!/usr/bin/env bash
# Runs one end-to-end suite folder (tests/e2e/SUITE) under its own virtual
# display, one test file at a time, writing a JUnit report to
# RESULTS/e2e-SUITE.xml. DISPLAY_BASE is the first display number tried, so
# that two suites started at the same moment never race for one display.
# usage: e2e.sh SUITE RESULTS DISPLAY_BASE
set -euo pipefail
suite="$1" results="$2" display_base="$3"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shopt -s nullglob
files=("$root"/tests/e2e/"$suite"/*.test.mjs)
shopt -u nullglob
if [ "${#files[@]}" -eq 0 ]; then exit 0; fi
exec xvfb-run -a -n "$display_base" -s "-screen 0 1280x1024x24" \
  node --test --test-concurrency=1 \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter=junit --test-reporter-destination="$results/e2e-$suite.xml" \
    "${files[@]}"
