#!/usr/bin/env bash
# Backup and restore times of the local register with many members.
# Usage: bench/backup/run.sh [MEMBERS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cluster="$root/backend/cluster/tessaro-cluster"
members="${1:-10000}"
work="$(mktemp -d /tmp/tessaro-bench-backup.XXXXXX)"
chmod 0755 "$work"
data="$work/data"
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() { "$cluster" stop "$data" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

"$cluster" init "$data" >/dev/null
"$cluster" start "$data"
"$cluster" migrate "$data" >/dev/null
"$cluster" psql "$data" -X -q -v ON_ERROR_STOP=1 -c "
  with o as (insert into public.organizations (name, slug) values ('Bench', 'bench') returning id)
  insert into public.members (organization_id, first_name, last_name, email, member_number)
  select o.id, 'Vorname ' || i, 'Nachname ' || i, 'm' || i || '@verein.example', i::text
  from o, generate_series(1, $members) i" >/dev/null

ms() { echo $(( ($2 - $1) / 1000000 )); }
start="$(date +%s%N)"
"$cluster" backup "$data" "$work/register.dump" >/dev/null
backed="$(date +%s%N)"
"$cluster" restore "$data" "$work/register.dump" >/dev/null
restored="$(date +%s%N)"

echo "local register with $members members"
echo "  backup:  $(ms "$start" "$backed") ms ($(($(stat -c %s "$work/register.dump") / 1024)) KiB)"
echo "  restore: $(ms "$backed" "$restored") ms (fresh cluster, restore, migrations, switch)"
