#!/usr/bin/env bash
# Builds the Debian packages tessaro_<version>_amd64.deb and tessaro-server_<version>_amd64.deb
# into dist/ (or OUT_DIR) and checks them with lintian and appstreamcli.
#   scripts/package.sh [OUT_DIR]
# Install it with: sudo apt install ./dist/tessaro_<version>_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)"
# A build folder of its own by default; TESSARO_PACKAGE_BUILD packs an existing build instead,
# and TESSARO_NO_UI_BUILD=1 the UI build in ui/dist as it is.
build="${TESSARO_PACKAGE_BUILD:-$root/build-package}"

"$root/scripts/install-deps.sh"
[ -n "${TESSARO_NO_UI_BUILD:-}" ] || (cd "$root/ui" && npm run --silent build)

# Only the program's own parts, built for release; tests and tools stay out of the package.
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_BUILD_TYPE=Release -DTESSARO_PARTS=backend/gateway)
cmake -S "$root" -B "$build" "${first[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessaro tessaro-backend

# Icons in the usual sizes, the manual page and the changelog, compressed as Debian wants them.
for size in 32 48 64 128 256; do
  mkdir -p "$build/packaging/icons/$size"
  rsvg-convert -w "$size" -h "$size" "$root/packaging/icons/com.veska.tessaro.svg" \
    -o "$build/packaging/icons/$size/com.veska.tessaro.png"
done
gzip -9n <"$root/packaging/tessaro.1" >"$build/packaging/tessaro.1.gz"
gzip -9n <"$root/packaging/changelog" >"$build/packaging/changelog.gz"

appstreamcli validate --no-net --explain "$root/packaging/com.veska.tessaro.metainfo.xml"
desktop-file-validate "$root/packaging/com.veska.tessaro.desktop"

rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
built=("$build"/cpack/tessaro_*_amd64.deb)
cp "${built[0]}" "$out/"
deb="$out/$(basename "${built[0]}")"
echo "Paket: $deb"
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb" || { echo "lintian meldet Fehler" >&2; exit 1; }

# The server package from the same build, beside it.
"$root/scripts/package-server.sh" "$build" "$out"
