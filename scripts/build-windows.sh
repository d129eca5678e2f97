#!/usr/bin/env bash
# Cross-builds Tessaro for Windows into build-windows/ with MinGW-w64 and packs the
# installer build-windows/Tessaro-Setup-<version>.exe (NSIS), the UI build inside.
#   scripts/build-windows.sh [TARGET...]   default: every target, tests and installer included
# TESSARO_NO_UI_BUILD=1 takes the UI build in ui/dist as it is;
# TESSARO_WARNINGS_AS_ERRORS=ON fails the build on any compiler warning.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSARO_WINDOWS_BUILD:-$root/build-windows}"
"$root/scripts/install-deps.sh"
if [ -z "${TESSARO_NO_UI_BUILD:-}" ]; then
  cd "$root/ui"
  if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  npm run --silent build
fi
options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release)
[ -z "${TESSARO_WARNINGS_AS_ERRORS:-}" ] || options+=(-DTESSARO_WARNINGS_AS_ERRORS="$TESSARO_WARNINGS_AS_ERRORS")
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
((${#targets[@]})) || targets=(--target all --target installer)
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
