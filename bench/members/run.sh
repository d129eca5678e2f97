#!/usr/bin/env bash
# Members screen figures in Chromium against a fresh local backend: from the click on
# "Mitglieder" to the first painted rows and to the whole register, the register's answers,
# and the time of a keystroke in the search.
# Usage: bench/members/run.sh [--before DIR] [MEMBERS] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# the measured tree (the former one under --before); this benchmark's own files live next to it
root="${TESSARO_ROOT:-$(cd "$here/../.." && pwd)}"
. "$here/../lib/before-after.sh"
bench_before_after "$0" "$@"
export TESSARO_ROOT="$root"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
(cd "$here/../../tests/e2e" && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
[ -x "$root/ui/node_modules/.bin/vite" ] || (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
exec node "$here/bench.mjs" "${1:-10000}" "${2:-5}"
