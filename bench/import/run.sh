#!/usr/bin/env bash
# Member import figures in Chromium against a fresh local backend: a CSV file of many
# members from choosing it to the checked preview, and from "importieren" to the answer;
# then the same list as one request to the gateway without the window, and the server
# function alone in the database, also for the same list imported again.
# Usage: bench/import/run.sh [--before DIR] [ROWS] [RUNS]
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
exec node "$here/bench.mjs" "${1:-10000}" "${2:-3}"
