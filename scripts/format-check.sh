#!/usr/bin/env bash
# Checks that the C++ of host/, relay/, common/, service/ and fuzz/ is
# formatted as .clang-format says; lists the files that are not and exits
# non-zero. `bash scripts/format-check.sh --fix` formats them in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -- 'host/*.cpp' 'host/*.h' 'relay/*.cpp' 'relay/*.h' 'common/*.cpp' 'common/*.h' \
  'service/*.cpp' 'service/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then unformatted+=("$f"); fi
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  printf 'not formatted (bash scripts/format-check.sh --fix):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "C++ format: ${#files[@]} files as .clang-format says"
