#!/usr/bin/env bash
# Browser journeys: Debian's Chromium drives the built UI against a fresh local backend.
# tests/e2e/run.mjs starts and stops every service itself; screenshots go to
# $TESSARO_ARTIFACTS/e2e/.
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export TESSARO_ROOT="$root"
export TESSARO_ARTIFACTS="${TESSARO_ARTIFACTS:-$root/test-artifacts}"
cd "$root/tests/e2e"
if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error
fi
[ -x "$root/ui/node_modules/.bin/vite" ] || (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
rm -rf "$TESSARO_ARTIFACTS/e2e"

node run.mjs "$@" &
runner=$!
trap 'kill -TERM "$runner" 2>/dev/null; wait "$runner" 2>/dev/null' INT TERM
wait "$runner"
