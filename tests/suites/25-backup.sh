#!/usr/bin/env bash
# Backups of the local register: back up, lose members, restore, the members are back;
# a corrupt, foreign or crafted file is refused, changes nothing and runs nothing; earlier
# states are kept; the restored cluster writes durably although its staging did not; a
# server's cluster restores by swapping databases; a link planted where the backup is
# written redirects nothing.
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
# for a check whose command talks: its output goes, the check's own line stays
# shellcheck disable=SC2317 # called through check
quietly() { "$@" >/dev/null; }
sql() { "$cluster" psql "$data" -X -q -t -A -v ON_ERROR_STOP=1 -c "$1"; }

"$cluster" init "$data" --ephemeral >/dev/null
"$cluster" start "$data"
"$cluster" migrate "$data" >/dev/null
sql "with o as (insert into public.organizations (name, slug) values ('Ruderclub', 'ruderclub') returning id)
     insert into public.members (organization_id, first_name, last_name, member_number)
     select o.id, 'Jürgen', 'Weiß ' || i, i::text from o, generate_series(1, 25) i" >/dev/null
# the ledger's identity and the member-number counter must come back with the rows
sql "select setval(pg_get_serial_sequence('public.checkin_ledger', 'id'), 41);
     insert into private.member_number_counters (organization_id, last_number)
     select id, 25 from public.organizations" >/dev/null
register() { sql "select count(*) || ':' || string_agg(last_name, ',' order by member_number::int) from public.members"; }
counters() {
  sql "select (select string_agg(format('%s.%s=%s', schemaname, sequencename, last_value), ',' order by 1)
                 from pg_sequences where schemaname <> 'tessaro_migrations')
       || ' ' || (select string_agg(last_number::text, ',') from private.member_number_counters)"
}
before="$(register)"
counters_before="$(counters)"

backup="$work/sicherung.dump"
"$cluster" backup "$data" "$backup" >/dev/null
check "the backup is a custom-format dump that standard tools read" quietly pg_restore --list "$backup"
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
check "sequences and the member-number counter are back" test "$(counters)" = "$counters_before"
check "the server runs again on its port" quietly "$cluster" status "$data"
first_kept="$(tail -n 1 "$work/restore.out")"
check "the previous state is kept where the restore says" \
  test -e "$first_kept/pgdata/PG_VERSION" -a -e "$first_kept/cluster.env"
check "the kept state lies in the data folder's history" test "$(dirname "$first_kept")" = "$data/before-restore"
check "no staging cluster is left behind" test ! -e "$data/restore-staging"
check "the gateway's login works on the restored cluster" bash -c "
  set -a; . '$data/cluster.env'; set +a
  PGPASSWORD=\"\$TESSARO_AUTHENTICATOR_PASSWORD\" psql -X -q -t -A -h 127.0.0.1 -p \"\$PGPORT\" \
    -U authenticator -d tessaro -c 'set role anon; select 1' | grep -qx 1"
check "the restored cluster has no pending migrations" test -z "$("$cluster" migrate "$data")"

# TARGET: the folder restored into, the data folder or a server's (cluster.env alone)
refused() {
  local what="$1" file="$2" expected="$3" target="${4:-$data}"
  sql "delete from public.members where member_number = '1'" >/dev/null
  local state; state="$(register)"
  if "$cluster" restore "$target" "$file" --ephemeral >"$work/refused.out" 2>&1; then
    not_ok "$what is refused"
  elif ! grep -Eq -- "$expected" "$work/refused.out"; then
    not_ok "$what is refused with its message (got: $(cat "$work/refused.out"))"
  else
    ok "$what is refused: $(tail -n 1 "$work/refused.out")"
  fi
  check "$what changes nothing" test "$(register)" = "$state"
  check "$what leaves no staging cluster" test ! -e "$target/restore-staging"
}
head -c 4096 /dev/urandom >"$work/random.dump"
refused "a file of random bytes" "$work/random.dump" "keine lesbare Sicherung"
head -c "$(($(stat -c %s "$backup") * 2 / 3))" "$backup" >"$work/truncated.dump"
refused "a truncated backup" "$work/truncated.dump" "keine lesbare Sicherung|Daten sind unverändert"
# damage inside the data, behind a readable table of contents: found while restoring
cp "$backup" "$work/damaged.dump"
size="$(stat -c %s "$backup")"
dd if=/dev/zero of="$work/damaged.dump" bs=1 seek=$((size - 600)) count=400 conv=notrunc status=none
refused "a backup with damaged data" "$work/damaged.dump" "keine lesbare Sicherung|Daten sind unverändert"
(set -a; . "$data/cluster.env"; set +a
  PGPASSWORD="$TESSARO_ADMIN_PASSWORD" pg_dump -Fc -h 127.0.0.1 -p "$PGPORT" -U "$TESSARO_ADMIN_USER" \
    -d postgres -f "$work/foreign.dump")
refused "a dump of another database" "$work/foreign.dump" "keine Tessaro-Sicherung"
refused "a missing file" "$work/nowhere.dump" "gibt es nicht"
# Rows the register's rules refuse (a member without a name) show only while they load: the
# restore must fail as a whole, not switch to a register without them.
sql "alter table public.members drop constraint members_last_name_check;
     insert into public.members (organization_id, first_name, last_name, member_number)
     select id, 'Ohne', ' ', '999' from public.organizations" >/dev/null
"$cluster" backup "$data" "$work/broken-rows.dump" >/dev/null
sql "delete from public.members where member_number = '999';
     alter table public.members add constraint members_last_name_check check (btrim(last_name) <> '')" >/dev/null
refused "a backup whose rows break the register's rules" "$work/broken-rows.dump" \
  "ließ sich nicht einspielen.*Daten sind unverändert"

# The disk refusing the restored cluster (full, failing) before the switch: it must not take
# over, and the current one runs on unchanged.
failing_disk="$work/failing-disk"
mkdir "$failing_disk"
printf '#!/bin/sh\nexit 1\n' >"$failing_disk/sync"
chmod 0755 "$failing_disk/sync"
PATH="$failing_disk:$PATH" refused "a restore the disk cannot take" "$backup" \
  "Festplatte.*Daten sind unverändert"
check "the current server runs on after the disk refused the restore" \
  quietly "$cluster" status "$data"

# A crafted backup: a function running a program as the server, called by a CHECK on the
# members (evaluated while rows are loaded) and by a trigger, and a table of its own. The
# marker is removed after the setup ran the function once. The program reads what COPY
# sends before it leaves: a program gone first breaks the pipe and fails the statement.
marker_dir="$work/marker"
mkdir -m 0777 "$marker_dir"
marker="$marker_dir/ran"
sql "create function public.crafted() returns boolean language plpgsql as \$\$
       begin copy (select 1) to program 'cat >/dev/null; touch $marker'; return true; end \$\$;
     create function public.crafted_trigger() returns trigger language plpgsql as \$\$
       begin perform public.crafted(); return new; end \$\$;
     alter table public.members add constraint crafted check (public.crafted());
     create trigger crafted before insert on public.members
       for each row execute function public.crafted_trigger();
     create table public.crafted_table (x text)" >/dev/null
"$cluster" backup "$data" "$work/crafted.dump" >/dev/null
sql "drop trigger crafted on public.members; alter table public.members drop constraint crafted;
     drop function public.crafted_trigger(); drop function public.crafted(); drop table public.crafted_table" >/dev/null
rm -f "$marker"
refused "a backup holding functions, triggers and tables of its own" "$work/crafted.dump" \
  "nicht anlegt: .*(FUNCTION public crafted|TABLE public crafted_table|TRIGGER public members crafted)"
check "nothing of the crafted backup ran" test ! -e "$marker"

# Two wrong restores in a row must not lose the state before them: the last three are kept.
states() { find "$data/before-restore" -mindepth 1 -maxdepth 1 -type d | LC_ALL=C sort; }
for i in 2 3 4; do
  "$cluster" restore "$data" "$backup" --ephemeral >"$work/restore-$i.out" 2>&1 \
    || not_ok "restore $i: $(cat "$work/restore-$i.out")"
  [ "$i" -ne 2 ] || check "a second restore keeps the state before the first" \
    test -e "$first_kept/pgdata/PG_VERSION"
done
check "three earlier states are kept, the oldest one removed" \
  test "$(states | wc -l):$(states | grep -cxF "$first_kept")" = "3:0"
check "the newest kept state is the one the last restore names" \
  test "$(states | tail -n 1)" = "$(tail -n 1 "$work/restore-4.out")"

# The restore users run (no --ephemeral): its staging cluster is filled without fsync, the
# cluster that takes over must write durably, and no fast setting may stay in its files.
sql "delete from public.members where member_number::int > 5" >/dev/null
if "$cluster" restore "$data" "$backup" >"$work/restore-durable.out" 2>&1; then
  ok "the backup is restored durably"
else
  not_ok "the backup is restored durably: $(cat "$work/restore-durable.out")"
fi
check "every member is back after the durable restore" test "$(register)" = "$before"
check "sequences and the member-number counter are back after the durable restore" \
  test "$(counters)" = "$counters_before"
check "the restored cluster runs with fsync, full-page writes and synchronous commit on" \
  test "$(sql "select string_agg(current_setting(s), ',') from unnest(array['fsync',
           'full_page_writes', 'synchronous_commit']) s")" = "on,on,on"
check "no setting of the fast load stays in the restored cluster's files" bash -c "
  ! grep -Eqs '^[[:space:]]*(fsync|full_page_writes|synchronous_commit)[[:space:]]*=' \
      '$data/pgdata/postgresql.conf' '$data/pgdata/postgresql.auto.conf' &&
  ! grep -qs fsync '$data/pgdata/postmaster.opts'"
check "the durable restore names the kept state last" \
  test "$(states | tail -n 1)" = "$(tail -n 1 "$work/restore-durable.out")"

# A cluster the system runs (a server's) is a folder with its cluster.env alone: the restore
# swaps databases on the running server, with the same checks and the same load.
managed="$work/managed"
mkdir -m 0700 "$managed"
cp "$data/cluster.env" "$managed/cluster.env"
databases() {
  sql "select coalesce(string_agg(datname, ',' order by datname), '')
       from pg_database where datname like '$1'"
}
logins() { sql "select count(*) from pg_roles where rolname = '$1'"; }
sql "delete from public.members where member_number::int > 5" >/dev/null
if "$cluster" restore "$managed" "$backup" >"$work/managed.out" 2>&1; then
  ok "the backup is restored on a server's cluster"
else
  not_ok "the backup is restored on a server's cluster: $(cat "$work/managed.out")"
fi
check "the members are back in the server's database" test "$(register)" = "$before"
check "sequences and the member-number counter are back in the server's database" \
  test "$(counters)" = "$counters_before"
check "the replaced database is kept under the name the restore says" \
  test "$(databases 'tessaro\_before\_restore\_%')" = "$(tail -n 1 "$work/managed.out")"
refused "a backup whose rows break the rules, on a server's cluster," "$work/broken-rows.dump" \
  "ließ sich nicht einspielen.*Daten sind unverändert" "$managed"
refused "a crafted backup on a server's cluster" "$work/crafted.dump" "nicht anlegt: " "$managed"
check "no staging database and no loading login are left on the server" \
  test "$(databases '%restore\_staging'):$(logins tessaro_restore)" = ":0"

# A link planted where the dump is written, between the tool's preparation and the dump, by
# another user who may write the target folder: the dump must not follow it.
shared="$work/shared"
mkdir -m 0777 "$shared"
victim="$work/victim.txt"
echo "unberührt" >"$victim"
chmod 0666 "$victim"
other=""
[ "$(id -u)" -ne 0 ] || other="runuser -u nobody --"
shim="$work/shim"
mkdir "$shim"
cat >"$shim/pg_dump" <<SHIM
#!/usr/bin/env bash
for partial in "$shared"/planted.dump.partial*; do
  if [ -d "\$partial" ]; then partial="\$partial/dump"; fi
  $other ln -s "$victim" "\$partial" 2>/dev/null || true
done
$other ln -s "$victim" "$shared/planted.dump.partial" 2>/dev/null || true
exec "$(command -v pg_dump)" "\$@"
SHIM
chmod 0755 "$shim/pg_dump"
PATH="$shim:$PATH" "$cluster" backup "$data" "$shared/planted.dump" >"$work/planted.out" 2>&1 || true
check "a link planted for the dump leaves its target untouched" test "$(cat "$victim")" = "unberührt"
check "the backup beside the planted link is complete" \
  bash -c "test ! -L '$shared/planted.dump' && pg_restore --list '$shared/planted.dump' >/dev/null"

exit "$status"
