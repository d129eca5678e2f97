#!/usr/bin/env bash
# Tap-to-screen latency of the door kiosk in the real window: from laying the
# virtual member card on the virtual reader to the check-in banner on the screen.
# Usage: bench/kiosk/run.sh [PLACEMENTS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_ROOT="$root" TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
logs="$(mktemp -d /tmp/tessaro-bench-kiosk.XXXXXX)"
"$root/tests/desktop/with-real-window.sh" "$logs" node "$root/bench/kiosk/tap-to-screen.mjs" "${1:-30}"
