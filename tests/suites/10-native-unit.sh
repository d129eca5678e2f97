#!/usr/bin/env bash
# Unit tests of every native target (host, cards, gateway) through CTest.
set -euo pipefail
cd "$TESSARO_BUILD"
# An empty selection (a renamed label, a build without tests) is a failure, not a pass.
ctest --output-on-failure --no-tests=error -L unit -j2
