#!/usr/bin/env bash
# Builds everything and runs every test suite (tests/suites/*.sh, in name order).
# Artifacts (screenshots, logs) land in test-artifacts/.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
"$root/scripts/install-deps.sh" || exit 1
TESSARO_WARNINGS_AS_ERRORS=ON "$root/scripts/build.sh" || exit 1

export TESSARO_ROOT="$root" TESSARO_BUILD="$root/build"
export TESSARO_ARTIFACTS="$root/test-artifacts"
mkdir -p "$TESSARO_ARTIFACTS"

passed=0 failed=0 failures=()
for suite in "$root"/tests/suites/*.sh; do
  name="$(basename "$suite" .sh)"
  if [ -n "${TESSARO_SUITES:-}" ] && ! grep -qw -- "$name" <<<"$TESSARO_SUITES"; then continue; fi
  echo "=== suite $name ==="
  if bash "$suite"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
done
((failed)) && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
