#!/usr/bin/env bash
# Runs a command with a virtual X display and WebKitWebDriver for the real window.
# Usage: in-display.sh LOG_DIR COMMAND [ARG...]
set -euo pipefail
logs="$1"; shift
work="${TESSARO_DESKTOP_WORK:?}"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -f "^$TESSARO_BUILD/src/tessaro" 2>/dev/null || true
}
trap cleanup EXIT

free_display() { for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }; done; }
free_port() { node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

display=":$(free_display)"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

port="$(free_port)"
export DISPLAY="$display" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
WebKitWebDriver --port="$port" >"$logs/webdriver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.1; done

export WEBDRIVER_URL="http://127.0.0.1:$port" TESSARO_BIN="${TESSARO_BIN:-$TESSARO_BUILD/src/tessaro}"
"$@"
