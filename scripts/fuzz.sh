#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, two at a time,
# each from its seed corpus in fuzz/corpus/<target> (left unchanged: new
# inputs go to a scratch corpus). A crash, a sanitizer report or a broken
# property fails the run and leaves the input's path and bytes in the log.
#
#   bash scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
#
# The build: -DKAVIO_FUZZ=ON with clang (see the README's "Fuzzing").
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}"
seconds="${2:-25}"
out="${KAVIO_RESULTS:-$root/test-results}/fuzz"
rm -rf "$out"
mkdir -p "$out"

targets=()
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] && targets+=("$(basename "$exe")")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi

run_target() {
  local t="$1"
  mkdir -p "$out/$t.corpus"
  # -timeout: one input taking over 10 s is a finding; -rss_limit_mb: so is
  # memory use running away. Sanitizer reports end the process (no recovery).
  "$build/fuzz/$t" "$out/$t.corpus" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$out/$t-" >"$out/$t.log" 2>&1
}

failed=()
cases=()
pids=()
names=()
finish() {
  local i="$1"
  if wait "${pids[$i]}"; then
    cases+=("<testcase classname=\"fuzz\" name=\"${names[$i]}\"/>")
    printf 'fuzz %s: clean, %s\n' "${names[$i]}" "$(grep -E '^stat::number_of_executed_units' "$out/${names[$i]}.log" | awk '{print $2 " runs"}')"
  else
    failed+=("${names[$i]}")
    cases+=("<testcase classname=\"fuzz\" name=\"${names[$i]}\"><failure message=\"see ${names[$i]}.log\"/></testcase>")
    printf 'fuzz %s: FAILED\n' "${names[$i]}"
    grep -E 'ERROR|SUMMARY|property failed|runtime error|Test unit written' "$out/${names[$i]}.log" | head -20
    local input
    for input in "$out/${names[$i]}"-*; do
      [ -f "$input" ] || continue
      printf 'input %s (%s bytes):\n' "$input" "$(stat -c %s "$input")"
      od -An -tx1 -v "$input" | head -64
    done
  fi
}

# Two at a time: the machine running the test command has two cores.
for t in "${targets[@]}"; do
  if [ "${#pids[@]}" -eq 2 ]; then
    finish 0
    pids=("${pids[1]}")
    names=("${names[1]}")
  fi
  run_target "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do finish "$i"; done

# One test case per target for the test command's summary.
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo "<testsuites><testsuite name=\"fuzz\" tests=\"${#cases[@]}\" failures=\"${#failed[@]}\">"
  printf '%s\n' "${cases[@]}"
  echo '</testsuite></testsuites>'
} >"$out/../fuzz.xml"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (logs in $out)" >&2
  exit 1
fi
