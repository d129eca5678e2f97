#!/usr/bin/env bash
# Runs a command beside everything the real window needs: a fresh local backend
# with the demo organization as the window's connection setting, the UI build, a private pcscd with the
# virtual reader and member card, a virtual X display and WebKitWebDriver.
# Usage: with-real-window.sh LOG_DIR COMMAND [ARG...]
# The command gets WEBDRIVER_URL, TESSARO_BIN, TESSARO_UI_DIR, TESSARO_DESKTOP_WORK,
# BACKEND_URL, TESSARO_DEMO_* and TESSARO_VIRTUAL_CARD_CONTROL.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
logs="$1"; shift
# The window runs in a UTF-8 locale, as on any desktop: WebKit's date and time fields and the
# window manager's titles follow it.
export LANG="${LANG:-C.UTF-8}"
mkdir -p "$logs"
work="$(mktemp -d /tmp/tessaro-window.XXXXXX)"
# The cluster runs as another user when we are root; it must reach its folder.
chmod 755 "$work"
backend="$work/backend"
cleanup() {
  if [ -f "$backend/backend.env" ]; then
    "$TESSARO_ROOT/backend/local-backend.sh" down "$backend" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

# TESSARO_BACKEND_CORS_ORIGINS: pages besides the app scheme's that may use the backend.
"$TESSARO_ROOT/backend/local-backend.sh" up "$backend" --port "$(free_port)" --seed-demo --ephemeral \
  ${TESSARO_BACKEND_CORS_ORIGINS:+--cors-origins "$TESSARO_BACKEND_CORS_ORIGINS"} \
  >"$work/demo.txt" 2>"$logs/backend.log"
set -a
source "$backend/backend.env"
# shellcheck disable=SC1090 # only the demo account's lines of the backend's output
source <(grep '^TESSARO_DEMO_' "$work/demo.txt")
set +a

# The window is told this backend through its connection setting, as a user would set it.
config="$work/home/.config/com.veska.tessaro"
mkdir -p "$config"
(umask 077 && printf '{"mode":"remote","url":"%s","key":"%s"}\n' "$BACKEND_URL" "$PUBLISHABLE_KEY" \
  >"$config/connection.json")
(cd "$TESSARO_ROOT/ui" && node_modules/.bin/vite build --outDir "$work/ui" --emptyOutDir --logLevel warn)
export TESSARO_UI_DIR="$work/ui" TESSARO_DESKTOP_WORK="$work"

"$TESSARO_ROOT/tests/nfc/with-virtual-reader.sh" "$logs" \
  bash "$TESSARO_ROOT/tests/desktop/in-display.sh" "$logs" "$@"
