#!/usr/bin/env bash
# The offline door's figures on a fresh local backend with the demo organization:
# (a) 1,000 waiting movements sent through the gateway as the door sends them (batches of
# 200, oldest first), then the same journal again (all duplicates); (b) what a card costs
# before its banner shows: online the toggle request, offline the journal's append with its
# sync to disk (door_journal_bench from the build).
#   bench/door-sync/run.sh [MOVEMENTS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
movements="${1:-1000}"
command -v node >/dev/null || { echo "node fehlt (scripts/install-deps.sh)" >&2; exit 1; }

work="$(mktemp -d /tmp/tessaro-bench-sync.XXXXXX)"
chmod 0711 "$work"
cleanup() { "$root/backend/local-backend.sh" down "$work/data" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

port=""
for _ in $(seq 1 100); do
  p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { port="$p"; break; }
done
"$root/backend/local-backend.sh" up "$work/data" --port "$port" --seed-demo --ephemeral >"$work/up.txt"
set -a
. "$work/data/backend.env"
# shellcheck disable=SC1090 # only the demo account's lines of the backend's output
. <(grep '^TESSARO_DEMO_' "$work/up.txt")
set +a

node "$here/sync.mjs" "$movements"
"$root/backend/cluster/tessaro-cluster" psql "$DB_DIR" -X -t -A -c \
  "select 'ledger rows sent later: ' || count(*) from checkin_ledger where movement_id is not null"

journal_bench="$TESSARO_BUILD/bench/door-sync/door_journal_bench"
if [ -x "$journal_bench" ]; then
  "$journal_bench" 300
else
  echo "door_journal_bench fehlt in $TESSARO_BUILD (cmake --build \"$TESSARO_BUILD\" --target door_journal_bench)"
fi
