#!/usr/bin/env bash
# Builds the Debian package tessaro-server_<version>_amd64.deb into OUT_DIR from a build
# folder that holds tessaro-backend, and checks it with lintian (errors fail).
#   scripts/package-server.sh BUILD_DIR OUT_DIR
# scripts/package.sh calls it after the desktop package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
out="$(mkdir -p "${2:?output folder}" && cd "$2" && pwd)"
src="$root/packaging/server"
version="$(sed -n 's/^project(tessaro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
gateway="$build/backend/gateway/tessaro-backend"
[ -x "$gateway" ] || { echo "tessaro-backend fehlt in $build" >&2; exit 1; }

stage="$(mktemp -d /tmp/tessaro-server-deb.XXXXXX)"
trap 'rm -rf "$stage"' EXIT
pkg="$stage/pkg"
lib="$pkg/usr/lib/tessaro-server"

install -d "$pkg/DEBIAN" "$lib/backend/cluster" "$lib/backend/migrations/local" "$pkg/usr/sbin" \
  "$pkg/lib/systemd/system" "$pkg/usr/share/man/man8" "$pkg/usr/share/doc/tessaro-server"
install -m 0755 "$gateway" "$lib/tessaro-backend"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/tessaro-backend"
install -m 0755 "$root/backend/cluster/tessaro-cluster" "$lib/backend/cluster/"
install -m 0644 "$root"/backend/migrations/*.sql "$lib/backend/migrations/"
install -m 0644 "$root"/backend/migrations/local/*.sql "$lib/backend/migrations/local/"
install -m 0755 "$root/backend/server/tessaro-server" "$pkg/usr/sbin/"
install -m 0644 "$src"/*.service "$src"/*.timer "$pkg/lib/systemd/system/"
gzip -9n <"$src/tessaro-server.8" >"$pkg/usr/share/man/man8/tessaro-server.8.gz"
gzip -9n <"$src/changelog" >"$pkg/usr/share/doc/tessaro-server/changelog.gz"
install -m 0644 "$root/packaging/copyright" "$pkg/usr/share/doc/tessaro-server/copyright"
install -m 0755 "$src/postinst" "$src/prerm" "$src/postrm" "$pkg/DEBIAN/"

# The libraries the gateway links, as Debian names them.
mkdir -p "$stage/shlibs/debian"
printf 'Source: tessaro\n\nPackage: tessaro-server\nArchitecture: any\n' >"$stage/shlibs/debian/control"
shlibs="$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$lib/tessaro-backend" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "dpkg-shlibdeps fand keine Bibliotheken" >&2; exit 1; }
size="$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" -e "s/@SHLIBS@/$shlibs/" "$src/control.in" \
  >"$pkg/DEBIAN/control"
(cd "$pkg" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$pkg/DEBIAN/md5sums"

deb="$out/tessaro-server_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "Paket: $deb"
lintian --fail-on error "$deb" || { echo "lintian meldet Fehler" >&2; exit 1; }
