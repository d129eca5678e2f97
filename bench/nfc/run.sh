#!/usr/bin/env bash
# Card listener figures with the virtual card on a private pcscd:
# placement → event latency and idle CPU. Usage: bench/nfc/run.sh [PLACEMENTS] [IDLE_SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
logs="$(mktemp -d /tmp/tessaro-bench-cards.XXXXXX)"
"$root/tests/nfc/with-virtual-reader.sh" "$logs" \
  "$TESSARO_BUILD/bench/nfc/tessaro_bench_card_listener" "${1:-60}" "${2:-30}"
