#!/usr/bin/env bash
# The real program in a real (virtual) X display, driven through WebKitWebDriver,
# against a fresh local backend with demo data and a private pcscd with the
# virtual reader and member card.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
export TESSARO_ARTIFACTS="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}"
"$TESSARO_ROOT/tests/desktop/with-real-window.sh" "$TESSARO_ARTIFACTS/desktop" \
  node --test --test-concurrency=1 --test-reporter=spec --test-timeout=900000 "$TESSARO_ROOT"/tests/desktop/*.test.mjs
