#!/usr/bin/env bash
# The local backend end to end: a fresh cluster and tessaro-backend started through
# backend/local-backend.sh, driven by the real backend client library (tests/gateway).
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
artifacts="${TESSARO_ARTIFACTS:-$root/test-artifacts}/gateway"
mkdir -p "$artifacts"

work="$(mktemp -d /tmp/tessaro-gateway.XXXXXX)"
chmod 0711 "$work"
cleanup() {
  "$root/backend/local-backend.sh" down "$work/data" >/dev/null 2>&1 || true
  cp "$work/data/gateway.log" "$artifacts/gateway.log" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=""
for _ in $(seq 1 100); do
  candidate=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  port_in_use "$candidate" || { port="$candidate"; break; }
done
[ -n "$port" ] || { echo "kein freier Port" >&2; exit 1; }

"$root/backend/local-backend.sh" up "$work/data" --port "$port" --ephemeral --cors-origins "http://127.0.0.1:5173"

cd "$root/tests/gateway"
if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error
fi
set -a
. "$work/data/backend.env"
set +a
export GATEWAY_DATA_DIR="$work/data" GATEWAY_DB_DIR="$DB_DIR"
export TESSARO_BACKEND_BIN="$TESSARO_BUILD/backend/gateway/tessaro-backend"
node --test --test-concurrency=1 --test-timeout=900000 ./*.test.js
