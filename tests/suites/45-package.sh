#!/usr/bin/env bash
# The Debian package: built from the test build and checked by lintian and appstreamcli,
# installed with apt, started from its menu command as a plain user in a virtual display
# until the start page stands on its own local backend, then removed, leaving the user's
# data in place; then the server package (tests/server/installed-server.sh). Installing needs
# root: elsewhere only the package checks run, and under CI that is a failure.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
export TESSARO_ARTIFACTS="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}"
logs="$TESSARO_ARTIFACTS/package"
mkdir -p "$logs"
work="$(mktemp -d /tmp/tessaro-package.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

TESSARO_PACKAGE_BUILD="$TESSARO_BUILD" "$TESSARO_ROOT/scripts/package.sh" "$work/dist" | tee "$logs/package.log"
debs=("$work"/dist/tessaro_*_amd64.deb)
deb="${debs[0]}"
echo "ok - package built and lintian shows no errors: $(basename "$deb")"

if [ "$(id -u)" -ne 0 ]; then
  case "${CI:-}" in
    "" | 0 | false) echo "ok - install test # SKIP needs root" && exit 0 ;;
    *) echo "not ok - install test: needs root, and a CI run must install the package" && exit 1 ;;
  esac
fi
if dpkg -s tessaro >/dev/null 2>&1; then
  echo "not ok - tessaro is already installed on this machine; the test would replace it" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$logs/apt-install.log"
removed=0
remove() {
  [ "$removed" -eq 1 ] || DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tessaro >"$logs/apt-remove.log" 2>&1 || true
  removed=1
}
trap 'remove; rm -rf "$work"' EXIT
for file in /usr/bin/tessaro /usr/share/applications/com.veska.tessaro.desktop \
  /usr/share/metainfo/com.veska.tessaro.metainfo.xml /usr/share/man/man1/tessaro.1.gz \
  /usr/share/icons/hicolor/scalable/apps/com.veska.tessaro.svg; do
  [ -e "$file" ] || { echo "not ok - $file fehlt nach der Installation" >&2; exit 1; }
done
echo "ok - installed with apt"

# The installed program as a desktop user starts it: own backend, start page, closing stops it.
TESSARO_DESKTOP_WORK="$work" TESSARO_BIN=/usr/bin/tessaro \
  "$TESSARO_ROOT/tests/desktop/in-display.sh" "$logs" \
  node --test --test-reporter=spec --test-timeout=900000 "$TESSARO_ROOT/tests/desktop/local-backend.test.mjs"

data="$work/local-home/.local/share/com.veska.tessaro"
remove
[ ! -e /usr/bin/tessaro ] || { echo "not ok - /usr/bin/tessaro blieb nach dem Entfernen" >&2; exit 1; }
[ -d "$data/backend/db" ] || { echo "not ok - die Daten des Benutzers sind beim Entfernen verschwunden" >&2; exit 1; }
echo "ok - removed; the user's data stays"

# The server package: installed, set up, paired with from the window, backed up, restored.
server_debs=("$work"/dist/tessaro-server_*_amd64.deb)
"$TESSARO_ROOT/tests/server/installed-server.sh" "${server_debs[0]}" "$logs"
