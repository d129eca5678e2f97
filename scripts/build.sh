#!/usr/bin/env bash
# Builds the UI (ui/dist) and the native targets (build/).
#   scripts/build.sh [TARGET...]      default: every target, tests included
# TESSARO_NO_UI_BUILD=1 installs the UI's packages but leaves the bundle to the caller;
# TESSARO_WARNINGS_AS_ERRORS=ON fails the native build on any compiler warning.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root/ui"
if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error
fi
[ -n "${TESSARO_NO_UI_BUILD:-}" ] || npm run --silent build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -z "${TESSARO_WARNINGS_AS_ERRORS:-}" ] || options+=(-DTESSARO_WARNINGS_AS_ERRORS="$TESSARO_WARNINGS_AS_ERRORS")
cmake -S "$root" -B "$root/build" "${options[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
