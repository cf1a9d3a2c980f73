#!/usr/bin/env bash
# clang-tidy over the C++ sources with the checks in .clang-tidy, using the
# compile commands of the main build (build/, or $KAVIO_BUILD) and, for
# fuzz/, of the fuzz build (build-fuzz/) when there is one. Prints every
# finding, then the count per folder; exits non-zero when there are any.
#
#   bash scripts/tidy.sh [FOLDER...]      (default: host relay common service fuzz)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVIO_BUILD:-$root/build}"
fuzz_build="${KAVIO_FUZZ_BUILD:-$root/build-fuzz}"
folders=("$@")
[ "${#folders[@]}" -gt 0 ] || folders=(host relay common service fuzz)

if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: build first (source scripts/common.sh; build_native build)" >&2
  exit 2
fi
# One database from both builds, each file once (the main build's entry
# first); generated sources are left out.
db="$(mktemp -d)"
trap '[ -n "${KAVIO_TIDY_KEEP:-}" ] || rm -rf "$db"' EXIT
node -e '
  const fs = require("fs");
  const [out, root, ...dbs] = process.argv.slice(1);
  const seen = new Set(), all = [];
  for (const f of dbs) {
    if (!fs.existsSync(f)) continue;
    for (const e of JSON.parse(fs.readFileSync(f, "utf8"))) {
      const file = require("path").resolve(e.directory, e.file);
      if (!file.startsWith(root + "/") || file.includes("/build") || seen.has(file)) continue;
      seen.add(file);
      all.push(e);
    }
  }
  fs.writeFileSync(out + "/compile_commands.json", JSON.stringify(all));
' "$db" "$root" "$build/compile_commands.json" "$fuzz_build/compile_commands.json"

pattern="$(IFS='|'; echo "^$root/(${folders[*]})/")"
log="$db/tidy.log"
# -quiet: only findings; the sanitizer and fuzzer flags of the fuzz build are
# clang's own, so the same clang-tidy reads both builds.
# run-clang-tidy always asks for colours: they are taken out again.
run-clang-tidy -p "$db" -j "$(nproc)" -quiet "$pattern" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" || true

# Each finding once (a header is seen from every file that includes it).
findings="$(grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error):' "$log" | grep -v 'clang-diagnostic-error' | sort -u || true)"
errors="$(grep -E 'clang-diagnostic-error|error: unable to|Error while processing' "$log" | sort -u || true)"
if [ -n "$findings" ]; then
  printf '%s\n' "$findings" | sed "s|^$root/||"
fi
echo "clang-tidy findings per folder:"
for f in "${folders[@]}"; do
  n=0
  [ -z "$findings" ] || n="$(printf '%s\n' "$findings" | grep -c "^$root/$f/" || true)"
  printf '  %-8s %s\n' "$f" "$n"
done
if [ -n "$errors" ]; then
  echo "clang-tidy could not read some files:" >&2
  printf '%s\n' "$errors" | head -20 >&2
  exit 2
fi
[ -z "$findings" ]
