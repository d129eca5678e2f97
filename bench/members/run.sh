#!/usr/bin/env bash
# Members screen figures in Chromium against a fresh local backend:
# first render and per-keystroke search time. Usage: bench/members/run.sh [MEMBERS] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_ROOT="$root"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
(cd "$root/tests/e2e" && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; })
[ -x "$root/ui/node_modules/.bin/vite" ] || (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
exec node "$root/bench/members/bench.mjs" "${1:-10000}" "${2:-5}"
