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
# The UI is built: the suites that pack it take ui/dist as it is (and others read it meanwhile).
export TESSARO_NO_UI_BUILD=1
mkdir -p "$TESSARO_ARTIFACTS"

wanted() { [ -z "${TESSARO_SUITES:-}" ] || grep -qw -- "$1" <<<"$TESSARO_SUITES"; }

# The Windows cross build needs nothing the suites make. It runs beside them at the lowest
# priority, on the cores they leave idle while they wait for windows, browsers and timers;
# the Windows suite waits for it and then finds its build current.
if wanted 47-windows; then
  mkdir -p "$TESSARO_ARTIFACTS/windows"
  export TESSARO_WINDOWS_PREBUILT="$TESSARO_ARTIFACTS/windows/prebuild.status"
  rm -f "$TESSARO_WINDOWS_PREBUILT"
  (
    TESSARO_WARNINGS_AS_ERRORS=ON nice -n 19 "$root/scripts/build-windows.sh" \
      >"$TESSARO_ARTIFACTS/windows/prebuild.log" 2>&1
    echo $? >"$TESSARO_WINDOWS_PREBUILT"
  ) &
fi

passed=0 failed=0 failures=()
for suite in "$root"/tests/suites/*.sh; do
  name="$(basename "$suite" .sh)"
  wanted "$name" || continue
  echo "=== suite $name ==="
  started=$SECONDS
  if bash "$suite"; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$name"); fi
  echo "=== suite $name took $((SECONDS - started)) s ==="
done
wait
((failed)) && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
