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
  prebuild=$!
fi

# A suite's totals, summed from the summaries its test runners print (node:test, TAP lines,
# CTest, GoogleTest, Vitest, pg_prove): "PASSED FAILED SKIPPED".
suite_totals() {
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$1" | awk '
    { line = $0; sub(/^[ \t]+/, "", line); n = split(line, f, /[ \t]+/) }
    line ~ /^(ℹ|#) (pass|fail|cancelled|skipped|todo) [0-9]+$/ {
      if (f[2] == "pass") pass += f[3]; else if (f[2] == "skipped" || f[2] == "todo") skip += f[3]; else fail += f[3]
      next
    }
    /^ok - / { if (/# SKIP/) skip++; else pass++; next }
    /^not ok - / { fail++; next }
    line ~ /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ { ctest = 1; cfail += f[4]; ctotal += f[n]; next }
    line ~ /\((Skipped|Disabled)\)$/ { cskip++; next }
    line ~ /^\[ +(PASSED|FAILED|SKIPPED) +\] [0-9]+ tests?/ {
      k = line; sub(/^\[ +/, "", k); v = k; sub(/ .*/, "", k); sub(/^[A-Z]+ +\] /, "", v); g[k] += v + 0
      next
    }
    line ~ /^Tests +[0-9]+ (passed|failed|skipped|todo)/ {
      for (i = 2; i < n; i++) {
        if (f[i + 1] ~ /^passed/) pass += f[i]; else if (f[i + 1] ~ /^failed/) fail += f[i]
        else if (f[i + 1] ~ /^(skipped|todo)/) skip += f[i]
      }
      next
    }
    line ~ /^Files=[0-9]+, Tests=[0-9]+/ { t = f[2]; sub(/^Tests=/, "", t); pass += t + 0; next }
    line ~ /Failed [0-9]+\/[0-9]+ subtests/ {
      for (i = 1; i < n; i++) if (f[i] == "Failed") { split(f[i + 1], r, "/"); pass -= r[1]; fail += r[1] }
      next
    }
    END {
      # CTest shows the GoogleTest output of failed programs: its own summary counts them once.
      if (ctest) { pass += ctotal - cfail - cskip; fail += cfail; skip += cskip }
      else { pass += g["PASSED"]; fail += g["FAILED"]; skip += g["SKIPPED"] }
      printf "%d %d %d\n", pass, fail, skip
    }'
}

case "${CI:-}" in "" | 0 | false) under_ci=0 ;; *) under_ci=1 ;; esac
logs="$TESSARO_ARTIFACTS/suites"
mkdir -p "$logs"

passed=0 failed=0 failures=()
for suite in "$root"/tests/suites/*.sh; do
  name="$(basename "$suite" .sh)"
  wanted "$name" || continue
  echo "=== suite $name ==="
  started=$SECONDS
  log="$logs/$name.log"
  status=0
  # Redirected as a group, so tee is this shell's child and its end can be awaited.
  { bash "$suite"; } > >(tee "$log") 2>&1 || status=$?
  # tee ends with the suite's output; a process the suite left running may hold that open.
  tee_pid=$!
  for _ in $(seq 50); do kill -0 "$tee_pid" 2>/dev/null || break; sleep 0.1; done
  read -r t_pass t_fail t_skip < <(suite_totals "$log")
  echo "# suite $name: $t_pass passed, $t_fail failed, $t_skip skipped"
  why=""
  if [ "$status" -ne 0 ]; then
    why=" (exit status $status)"
  elif [ "$t_fail" -gt 0 ]; then
    status=1 why=" (it reports failures)"
  elif [ "$t_skip" -gt 0 ] && [ "$under_ci" -eq 1 ]; then
    # Under CI a skipped test is one that did not run: the run would pass untested.
    status=1 why=" (tests skipped under CI)"
  fi
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "=== ok - suite $name took $((SECONDS - started)) s ==="
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== not ok - suite $name took $((SECONDS - started)) s$why ==="
  fi
done
[ -z "${prebuild:-}" ] || wait "$prebuild"
# The failures again at the end, where a reader of only the run's last lines finds them:
# each failed suite's failing tests with the first lines of what they said.
for name in ${failures[@]+"${failures[@]}"}; do
  echo "--- what failed in suite $name ---"
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$logs/$name.log" \
    | awk '/^✖ failing tests:/ { spec = 1 } spec || /^ *not ok / || /^ *✖ / || /FAILED|Failed|ERROR|Error:/' \
    | head -n 120
done
((failed)) && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
