#!/usr/bin/env bash
# `tessaro --browser`: the host serves the UI and the bridge on loopback and shows them
# in an app window of Debian's Chromium, beside the real local backend and the virtual
# reader; Playwright looks into the window over Chromium's debugging port.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
export TESSARO_ARTIFACTS="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}"
(
  cd "$TESSARO_ROOT/tests/e2e"
  if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
)
# The window's own port, which the backend must answer as an origin.
TESSARO_BROWSER_PORT="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
export TESSARO_BROWSER_PORT TESSARO_BACKEND_CORS_ORIGINS="http://127.0.0.1:$TESSARO_BROWSER_PORT"
"$TESSARO_ROOT/tests/desktop/with-real-window.sh" "$TESSARO_ARTIFACTS/browser-window" \
  node --test --test-concurrency=1 --test-reporter=spec --test-timeout=900000 \
  "$TESSARO_ROOT/tests/browser-window/paired.test.mjs" \
  "$TESSARO_ROOT/tests/browser-window/browser-window.test.mjs" \
  "$TESSARO_ROOT/tests/browser-window/own-backend.test.mjs"
