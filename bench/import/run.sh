#!/usr/bin/env bash
# Member import figures in Chromium against a fresh local backend: a CSV file of many
# members from choosing it to the checked preview, and from "importieren" to the answer.
# Usage: bench/import/run.sh [ROWS] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_ROOT="$root"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
(cd "$root/tests/e2e" && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
[ -x "$root/ui/node_modules/.bin/vite" ] || (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
exec node "$root/bench/import/bench.mjs" "${1:-10000}" "${2:-3}"
