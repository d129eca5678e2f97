#!/usr/bin/env bash
# Unit tests of the UI layer (Vitest in jsdom): pure rules, state and shell components.
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root/ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npx vitest run --reporter=dot
