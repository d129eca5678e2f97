#!/usr/bin/env bash
# Backups of the local register: back up, lose members, restore, the members are back;
# a corrupt or foreign file is refused and changes nothing.
set -euo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
artifacts="${TESSARO_ARTIFACTS:-$root/test-artifacts}/backup"
cluster="$root/backend/cluster/tessaro-cluster"
mkdir -p "$artifacts"

work="$(mktemp -d /tmp/tessaro-backup-test.XXXXXX)"
chmod 0755 "$work"
# as deep as a data folder under a long home may lie: the cluster's own socket still fits,
# the restore's staging folder inside it would not
data="$work/data-of-a-long-home-folder-$(printf 'x%.0s' {1..25})"
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  "$cluster" stop "$data" >/dev/null 2>&1 || true
  cp "$data/restore.log" "$artifacts/restore.log" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

status=0
ok() { echo "ok - $*"; }
not_ok() { echo "not ok - $*"; status=1; }
check() { local what="$1"; shift; if "$@"; then ok "$what"; else not_ok "$what"; fi; }
sql() { "$cluster" psql "$data" -X -q -t -A -v ON_ERROR_STOP=1 -c "$1"; }

"$cluster" init "$data" --ephemeral >/dev/null
"$cluster" start "$data"
"$cluster" migrate "$data" >/dev/null
sql "with o as (insert into public.organizations (name, slug) values ('Ruderclub', 'ruderclub') returning id)
     insert into public.members (organization_id, first_name, last_name, member_number)
     select o.id, 'Jürgen', 'Weiß ' || i, i::text from o, generate_series(1, 25) i" >/dev/null
register() { sql "select count(*) || ':' || string_agg(last_name, ',' order by member_number::int) from public.members"; }
before="$(register)"

backup="$work/sicherung.dump"
"$cluster" backup "$data" "$backup" >/dev/null
check "the backup is a custom-format dump that standard tools read" pg_restore --list "$backup" >/dev/null
check "only its owner may read the backup" test "$(stat -c %a "$backup")" = 600
check "no partial file is left behind" test ! -e "$backup.partial"
check "the backup is recognised as Tessaro's" "$cluster" check-backup "$backup"

sql "delete from public.members where member_number::int > 5" >/dev/null
check "members were lost" test "$(register)" != "$before"
if "$cluster" restore "$data" "$backup" --ephemeral >"$work/restore.out" 2>&1; then
  ok "the backup is restored"
else
  not_ok "the backup is restored: $(cat "$work/restore.out")"
fi
check "the members are back" test "$(register)" = "$before"
check "the server runs again on its port" "$cluster" status "$data" >/dev/null
check "the previous state is kept" test -e "$data/pgdata.before-restore/PG_VERSION"
check "no staging cluster is left behind" test ! -e "$data/restore-staging"
check "the gateway's login works on the restored cluster" bash -c "
  set -a; . '$data/cluster.env'; set +a
  PGPASSWORD=\"\$TESSARO_AUTHENTICATOR_PASSWORD\" psql -X -q -t -A -h 127.0.0.1 -p \"\$PGPORT\" \
    -U authenticator -d tessaro -c 'set role anon; select 1' | grep -qx 1"
check "the restored cluster has no pending migrations" test -z "$("$cluster" migrate "$data")"

refused() {
  local what="$1" file="$2" expected="$3"
  sql "delete from public.members where member_number = '1'" >/dev/null
  local state; state="$(register)"
  if "$cluster" restore "$data" "$file" --ephemeral >"$work/refused.out" 2>&1; then
    not_ok "$what is refused"
  elif ! grep -Eq -- "$expected" "$work/refused.out"; then
    not_ok "$what is refused with its message (got: $(cat "$work/refused.out"))"
  else
    ok "$what is refused: $(tail -n 1 "$work/refused.out")"
  fi
  check "$what changes nothing" test "$(register)" = "$state"
  check "$what leaves no staging cluster" test ! -e "$data/restore-staging"
}
head -c 4096 /dev/urandom >"$work/random.dump"
refused "a file of random bytes" "$work/random.dump" "keine lesbare Sicherung"
head -c "$(($(stat -c %s "$backup") * 2 / 3))" "$backup" >"$work/truncated.dump"
refused "a truncated backup" "$work/truncated.dump" "keine lesbare Sicherung|Daten sind unverändert"
# damage inside the data, behind a readable table of contents: found while restoring
cp "$backup" "$work/damaged.dump"
size="$(stat -c %s "$backup")"
dd if=/dev/zero of="$work/damaged.dump" bs=1 seek=$((size - 600)) count=400 conv=notrunc status=none
refused "a backup with damaged data" "$work/damaged.dump" "Daten sind unverändert"
(set -a; . "$data/cluster.env"; set +a
  PGPASSWORD="$TESSARO_ADMIN_PASSWORD" pg_dump -Fc -h 127.0.0.1 -p "$PGPORT" -U "$TESSARO_ADMIN_USER" \
    -d postgres -f "$work/foreign.dump")
refused "a dump of another database" "$work/foreign.dump" "keine Tessaro-Sicherung"
refused "a missing file" "$work/nowhere.dump" "gibt es nicht"

exit "$status"
