#!/usr/bin/env bash
# Applies the house formatting to the whole tree: clang-format for C++, Prettier for
# TypeScript, JavaScript, CSS and JSON. The style suite (tests/suites/00-style.sh) checks it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/install-deps.sh"
if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 -i
npx --no-install prettier --write --log-level warn ui tests bench
