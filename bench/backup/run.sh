#!/usr/bin/env bash
# Backup and restore times of the local register with many members, the median of RUNS
# runs; a restore also tells how long each of its steps took (when its tool reports them).
# Usage: bench/backup/run.sh [--before DIR] [MEMBERS] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# the measured tree (the former one under --before); this benchmark's own files live next to it
root="${TESSARO_ROOT:-$(cd "$here/../.." && pwd)}"
. "$here/../lib/before-after.sh"
bench_before_after "$0" "$@"
cluster="$root/backend/cluster/tessaro-cluster"
members="${1:-10000}"
runs="${2:-3}"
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

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { LC_ALL=C sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
: >"$work/backup.ms"
: >"$work/restore.ms"
: >"$work/steps.tsv"
for run in $(seq 1 "$runs"); do
  start="$(now_ms)"
  "$cluster" backup "$data" "$work/register.dump" >/dev/null
  backed="$(now_ms)"
  # each step of the restore appends its name and the time it ended
  : >"$work/marks.tsv"
  TESSARO_STEP_TIMES="$work/marks.tsv" "$cluster" restore "$data" "$work/register.dump" >/dev/null
  restored="$(now_ms)"
  echo $((backed - start)) >>"$work/backup.ms"
  echo $((restored - backed)) >>"$work/restore.ms"
  awk -F '\t' -v from="$backed" -v run="$run" '{print run "\t" $1 "\t" ($2 - from); from = $2}' \
    "$work/marks.tsv" >>"$work/steps.tsv"
  count="$("$cluster" psql "$data" -X -q -t -A -c "select count(*) from public.members")"
  if [ "$count" != "$members" ]; then
    echo "Lauf $run: nach der Wiederherstellung $count statt $members Mitglieder" >&2
    exit 1
  fi
done

backup_ms="$(median <"$work/backup.ms")"
restore_ms="$(median <"$work/restore.ms")"
echo "local register with $members members, median of $runs runs"
echo "  backup:  $backup_ms ms ($(($(stat -c %s "$work/register.dump") / 1024)) KiB)"
echo "  restore: $restore_ms ms (fresh cluster, restore, migrations, switch)"
bench_figure "backup" "$backup_ms" "ms"
bench_figure "restore" "$restore_ms" "ms"
# the steps in the order of the first run
while IFS= read -r step; do
  ms="$(awk -F '\t' -v step="$step" '$2 == step {print $3}' "$work/steps.tsv" | median)"
  printf '    %-22s %6s ms\n' "$step" "$ms"
  bench_figure "restore: $step" "$ms" "ms"
done < <(awk -F '\t' '$1 == 1 {print $2}' "$work/steps.tsv")
