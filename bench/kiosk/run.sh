#!/usr/bin/env bash
# Tap-to-screen latency of the door kiosk in the real window: a fresh local backend with
# the demo organization, the UI built against it, a private pcscd with the virtual reader
# and member card, Xvfb and WebKitWebDriver. Usage: bench/kiosk/run.sh [PLACEMENTS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_ROOT="$root" TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
placements="${1:-30}"

if [ -z "${TESSARO_BENCH_INNER:-}" ]; then
  work="$(mktemp -d /tmp/tessaro-bench-kiosk.XXXXXX)"
  chmod 755 "$work"
  backend="$work/backend"
  cleanup() {
    [ -f "$backend/backend.env" ] && "$root/backend/local-backend.sh" down "$backend" >/dev/null 2>&1 || true
    rm -rf "$work"
  }
  trap cleanup EXIT
  free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

  "$root/backend/local-backend.sh" up "$backend" --port "$(free_port)" --seed-demo --ephemeral >"$work/demo.txt" 2>"$work/backend.log"
  set -a
  # shellcheck disable=SC1091
  source "$backend/backend.env"
  # shellcheck disable=SC1091
  source <(grep '^TESSARO_DEMO_' "$work/demo.txt")
  set +a
  (cd "$root/ui" && VITE_BACKEND_URL="$BACKEND_URL" VITE_PUBLISHABLE_KEY="$PUBLISHABLE_KEY" \
    node_modules/.bin/vite build --outDir "$work/ui" --emptyOutDir --logLevel warn)
  export TESSARO_UI_DIR="$work/ui" TESSARO_BENCH_WORK="$work" TESSARO_BENCH_INNER=1
  mkdir -p "$work/logs"
  "$root/tests/nfc/with-virtual-reader.sh" "$work/logs" bash "$0" "$placements"
  exit
fi

# Inside the private reader: a virtual display and the WebDriver for the real window.
work="${TESSARO_BENCH_WORK:?}"
pids=()
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_all EXIT
display=""
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/logs/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
export DISPLAY="$display" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
WebKitWebDriver --port="$port" >"$work/logs/webdriver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.1; done
WEBDRIVER_URL="http://127.0.0.1:$port" TESSARO_BIN="$TESSARO_BUILD/src/tessaro" \
  node "$root/bench/kiosk/tap-to-screen.mjs" "$placements"
