#!/usr/bin/env bash
# Builds the UI (ui/dist) and the native targets (build/).
#   scripts/build.sh [TARGET...]      default: every target, tests included
# TESSARO_NO_UI_BUILD=1 installs the UI's packages but leaves the bundle to the caller.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root/ui"
[ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] ||
  npm ci --no-audit --no-fund --loglevel=error
[ -n "${TESSARO_NO_UI_BUILD:-}" ] || npm run --silent build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
