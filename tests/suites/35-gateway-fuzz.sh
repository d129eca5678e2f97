#!/usr/bin/env bash
# A short fuzz run of the gateway's request pipeline under sanitizers; any crash fails it.
# Long runs: tests/fuzz/gateway-fuzz.sh SECONDS.
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
"$root/tests/fuzz/gateway-fuzz.sh" "${TESSARO_FUZZ_SECONDS:-60}"
