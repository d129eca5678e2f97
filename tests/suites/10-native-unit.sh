#!/usr/bin/env bash
# Unit tests of every native target (host, cards, gateway) through CTest.
set -euo pipefail
cd "$TESSARO_BUILD"
ctest --output-on-failure -L unit -j2
