#!/usr/bin/env bash
# Database: schema, access rules and server functions (pgTAP), parallel door
# requests (pgbench), migrations and demo data, on a fresh temporary cluster.
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
artifacts="${TESSARO_ARTIFACTS:-$root/test-artifacts}/database"
cluster="$root/backend/cluster/tessaro-cluster"
tests="$root/tests/db"
mkdir -p "$artifacts"

work="$(mktemp -d /tmp/tessaro-db-test.XXXXXX)"
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  "$cluster" stop "$work" >/dev/null 2>&1 || true
  cp "$work/pgdata/server.log" "$artifacts/server.log" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "# $*"; }
fail() { echo "not ok - $*"; exit 1; }

step "cluster in $work"
"$cluster" init "$work" --ephemeral >/dev/null
"$cluster" start "$work"
"$cluster" migrate "$work" >"$artifacts/migrate.log"
[ -z "$("$cluster" migrate "$work")" ] || fail "a second migrate applies nothing"
[ "$(stat -c %a "$work/cluster.env")" = 600 ] || fail "cluster.env is readable by others"
"$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -f "$tests/support/helpers.sql" >/dev/null

set -a; . "$work/cluster.env"; set +a
export PGUSER="$TESSARO_ADMIN_USER" PGPASSWORD="$TESSARO_ADMIN_PASSWORD"

status=0
if PGPASSWORD=wrong psql -X -q -U authenticator -c 'select 1' >/dev/null 2>&1; then
  status=1; echo "not ok - a wrong password is refused"
else
  echo "ok - a wrong password is refused"
fi
pg_prove "$tests"/*.sql || status=1

step "parallel door requests"
"$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -f "$tests/concurrency/setup.sql" >/dev/null
read -r -a vars < <("$cluster" psql "$work" -X -t -A -c \
  "select format('-D event=%s -D org=%s -D cid=%s -D cpin=%s', tests.id('c_running'), tests.id('c_org'),
     tests.fx('c_running_checkin_id'), tests.fx('c_running_checkin_pin'))")
bench() {
  # as the gateway connects: the authenticator login, switching to anon per request
  PGUSER=authenticator PGPASSWORD="$TESSARO_AUTHENTICATOR_PASSWORD" \
    pgbench -n -M simple -j 2 "$@" "${vars[@]}" >>"$artifacts/pgbench.log" 2>&1
}
bench -c 20 -t 10 -f "$tests/concurrency/toggle-distinct.pgbench" & distinct=$!
bench -c 25 -t 2 -f "$tests/concurrency/toggle-one.pgbench" & one=$!
wait "$distinct" || { status=1; echo "not ok - pgbench: toggles of distinct members (see pgbench.log)"; }
wait "$one" || { status=1; echo "not ok - pgbench: toggles of one member (see pgbench.log)"; }
bench -c 20 -t 15 -f "$tests/concurrency/member-number.pgbench" \
  || { status=1; echo "not ok - pgbench: member numbers (see pgbench.log)"; }
pg_prove "$tests/concurrency/check.sql" || status=1
"$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -f "$tests/concurrency/import-numbers-setup.sql" >/dev/null
bench -c 10 -t 10 -f "$tests/concurrency/import-numbers.pgbench" \
  || { status=1; echo "not ok - pgbench: imports and single members drawing numbers at once (see pgbench.log)"; }
pg_prove "$tests/concurrency/import-numbers-check.sql" || status=1
"$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -f "$tests/concurrency/meeting-start-setup.sql" >/dev/null
bench -c 20 -t 1 -f "$tests/concurrency/meeting-start.pgbench" \
  || { status=1; echo "not ok - pgbench: meeting starts from parallel doors (see pgbench.log)"; }
pg_prove "$tests/concurrency/meeting-start-check.sql" || status=1
"$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -f "$tests/concurrency/last-board-setup.sql" >/dev/null
bench -c 20 -t 1 -f "$tests/concurrency/last-board.pgbench" \
  || { status=1; echo "not ok - pgbench: board members demoting each other (see pgbench.log)"; }
pg_prove "$tests/concurrency/last-board-check.sql" || status=1

step "demo data"
seed="$("$cluster" seed-demo "$work")" || fail "seed-demo"
seed_value() { sed -n "s/^$1=//p" <<<"$seed"; }
pg_prove --set email="$(seed_value TESSARO_DEMO_EMAIL)" --set password="$(seed_value TESSARO_DEMO_PASSWORD)" \
  --set checkin_id="$(seed_value TESSARO_DEMO_CHECKIN_ID)" --set checkin_pin="$(seed_value TESSARO_DEMO_CHECKIN_PIN)" \
  "$tests/seed/check.sql" || status=1

step "migrations refused on a database without a hosted platform"
"$cluster" psql "$work" -q -X -c 'create database plain_db' >/dev/null
plain_url="postgresql://$TESSARO_ADMIN_USER@127.0.0.1:$PGPORT/plain_db"
if refusal="$("$cluster" migrate-hosted "$plain_url" 2>&1)"; then
  status=1; echo "not ok - migrate-hosted refuses a database without auth.uid(): it ran"
elif ! grep -q "es fehlt die Funktion auth.uid(). Es wurde nichts geändert." <<<"$refusal"; then
  status=1; echo "not ok - migrate-hosted names what is missing: $refusal"
elif [ -n "$(psql -X -t -A "$plain_url" -c "select 1 from pg_namespace where nspname = 'tessaro_migrations'")" ]; then
  status=1; echo "not ok - the refused database stays untouched"
else
  echo "ok - migrate-hosted refuses a database without the platform, naming it, and writes nothing"
fi
if "$cluster" migrate-hosted "postgresql://$TESSARO_ADMIN_USER@127.0.0.1:$PGPORT/no_such_db" >/dev/null 2>&1; then
  status=1; echo "not ok - migrate-hosted refuses an unreachable database"
else
  echo "ok - migrate-hosted refuses an unreachable database"
fi

step "migrations on a project that brings its own platform"
"$cluster" psql "$work" -q -X -c 'create database hosted_like' >/dev/null
# a hosted project already has these objects; here they come from the local file
PGOPTIONS="-c client_min_messages=warning" "$cluster" psql "$work" -q -X -v ON_ERROR_STOP=1 -d hosted_like \
  -f "$root/backend/migrations/local/0000_platform.sql" >/dev/null
hosted_url="postgresql://$TESSARO_ADMIN_USER@127.0.0.1:$PGPORT/hosted_like"
"$cluster" migrate-hosted "$hosted_url" >"$artifacts/migrate-hosted.log" || fail "migrate-hosted"
applied="$(psql -X -t -A "$hosted_url" -c "select string_agg(name, ' ' order by name) from tessaro_migrations.applied")"
expected="$(cd "$root/backend/migrations" && printf '%s\n' ./*.sql | sed 's|^\./||' | LC_ALL=C sort | paste -sd' ')"
if [ "$applied" = "$expected" ]; then
  echo "ok - the hosted path applies the app migrations only: $applied"
else
  status=1; echo "not ok - the hosted path applied '$applied', expected '$expected'"
fi
# It says what it applied, and a second run that there was nothing left to do.
reported="$(sed -n 's/^Angewendet: //p' "$artifacts/migrate-hosted.log" | paste -sd' ')"
again="$("$cluster" migrate-hosted "$hosted_url")"
if [ "$reported" = "$expected" ] && [ "$again" = "Alle Migrationen waren schon angewendet; nichts geändert." ]; then
  echo "ok - migrate-hosted reports what it applied, and that nothing was left on a second run"
else
  status=1; echo "not ok - migrate-hosted reported '$reported', then '$again'"
fi

"$cluster" stop "$work"
"$cluster" status "$work" >/dev/null && fail "the server stops"

step "starting the server"
# A lock file an ended server left behind, saying "ready": the start waits for its own server.
sleep 0 & gone=$!
wait "$gone"
printf '%s\n%s\n0\n%s\n\n127.0.0.1\n0 0\nready   \n' "$gone" "$work/pgdata" "$PGPORT" >"$work/pgdata/postmaster.pid"
chown --reference="$work/pgdata" "$work/pgdata/postmaster.pid"
"$cluster" start "$work" || fail "a stale lock file keeps the server from starting"
[ "$("$cluster" psql "$work" -X -t -A -c 'select 1')" = 1 ] \
  || { status=1; echo "not ok - after a stale lock file the start returns before the server answers"; }
"$cluster" start "$work" || { status=1; echo "not ok - a second start of a running server succeeds"; }
"$cluster" stop "$work"
# A setting the server refuses: the start ends with the server's own reason, nothing runs.
cp "$work/pgdata/postgresql.auto.conf" "$work/auto.conf.kept"
echo "tessaro_no_such_setting = 1" >>"$work/pgdata/postgresql.auto.conf"
if refusal="$("$cluster" start "$work" 2>&1)"; then
  status=1; echo "not ok - a server that cannot start is reported as started"
elif [[ "$refusal" != *"Server konnte nicht gestartet werden"* || "$refusal" != *tessaro_no_such_setting* ]]; then
  status=1; echo "not ok - a failed start names the server's reason: $refusal"
else
  echo "ok - a failed start names the server's reason"
fi
"$cluster" status "$work" >/dev/null && { status=1; echo "not ok - a failed start leaves no server"; }
cp "$work/auto.conf.kept" "$work/pgdata/postgresql.auto.conf"
exit "$status"
