#!/usr/bin/env bash
# Fuzzes the gateway's request pipeline (tests/fuzz/gateway_fuzz.cpp) under AddressSanitizer
# and UndefinedBehaviorSanitizer for SECONDS (default 600). A crash, a sanitizer report or a
# failed check ends it with a non-zero exit and leaves the input in the artifacts folder.
#
#   tests/fuzz/gateway-fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-600}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "gateway-fuzz: Sekunden als Zahl angeben" >&2; exit 2; }
build="${TESSARO_FUZZ_BUILD:-${TESSARO_BUILD:-$root/build}/gateway-fuzz}"
artifacts="${TESSARO_ARTIFACTS:-$root/test-artifacts}/gateway-fuzz"
command -v clang++-14 >/dev/null || { echo "gateway-fuzz: clang++-14 fehlt (scripts/apt-packages.txt)" >&2; exit 1; }

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
mkdir -p "$build/corpus" "$artifacts"
# The corpus stays in the build folder, so later runs start where earlier ones stopped.
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/gateway_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 -dict="$root/tests/fuzz/gateway.dict" \
  -artifact_prefix="$artifacts/" "$build/corpus"
