#!/usr/bin/env bash
# Throughput of tessaro-backend against the same SQL sent directly with pgbench, on one
# fresh local cluster: (a) the kiosk's member load with embedded category, 500 members;
# (b) the toggle RPC, and (b4) again from 4 connections; (c) an exact count. 8 connections
# unless named, BENCH_SECONDS (default 30) per side and case, split into BENCH_ROUNDS
# (default 3) alternating slices. Prints requests/s, the gateway's CPU time per request,
# p50/p99 latency and the ratio gateway ÷ direct. Then (d): the door's toggle from 2
# connections, alone and while the office account floods slow reads from 8 connections
# (more than its share of the pool); prints the toggle's p50/p95/p99 and what the flood got.
#   bench/gateway/run.sh [SECONDS] [--before FORMER_CHECKOUT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../lib/before-after.sh"
bench_before_after "$0" "$@"
root="${TESSARO_ROOT:-$(cd "$here/../.." && pwd)}"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
secs="${1:-${BENCH_SECONDS:-30}}"
connections=8
for tool in wrk pgbench node; do command -v "$tool" >/dev/null || { echo "$tool fehlt (scripts/install-deps.sh)" >&2; exit 1; }; done

work="$(mktemp -d /tmp/tessaro-bench.XXXXXX)"
chmod 0711 "$work"
cleanup() { "$root/backend/local-backend.sh" down "$work/data" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

port=""
for _ in $(seq 1 100); do
  p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { port="$p"; break; }
done
"$root/backend/local-backend.sh" up "$work/data" --port "$port" --ephemeral >/dev/null
set -a; . "$work/data/backend.env"; set +a

# The office user of (c), signed up through the Auth API like any user.
# shellcheck disable=SC2016 # the quoted text is JavaScript, expanded by node, not by the shell
read -r user_id OFFICE_TOKEN < <(node --input-type=module -e '
  const [url, key] = [process.env.BACKEND_URL, process.env.PUBLISHABLE_KEY];
  const r = await fetch(url + "/auth/v1/signup", { method: "POST", headers: { apikey: key, "content-type": "application/json" },
    body: JSON.stringify({ email: `bench-${Date.now()}@bench.example`, password: "bench-geheim" }) });
  const j = await r.json();
  console.log(j.user.id, j.access_token);')
export OFFICE_TOKEN
"$root/backend/cluster/tessaro-cluster" psql "$DB_DIR" -q -v bench_user="$user_id" -f "$here/fixture.sql" >/dev/null

# The direct runs send what the gateway sends: the transaction, the request settings, the query.
org="00000000-0000-4000-8000-00000000b001"
kiosk_setup="SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', '{\"role\":\"anon\"}', true), set_config('request.headers', '{\"x-checkin-key\":\"bench-door-key\"}', true);"
office_setup="SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims', '{\"role\":\"authenticated\",\"sub\":\"$user_id\"}', true), set_config('request.headers', '{}', true);"
cat >"$work/members.sql" <<SQL
BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY;
$kiosk_setup
SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0."id" AS "id", t0."member_number" AS "member_number", t0."first_name" AS "first_name", t0."last_name" AS "last_name", t0."category_id" AS "category_id", t0."is_active" AS "is_active", (SELECT row_to_json(_e) FROM (SELECT t1."name" AS "name", t1."voting_right_type" AS "voting_right_type" FROM "public"."member_categories" AS t1 WHERE t1."id" = t0."category_id" LIMIT 1) AS _e) AS "member_categories" FROM "public"."members" AS t0 WHERE t0."is_active" = 'true' AND t0."organization_id" = '$org' ORDER BY t0."last_name" ASC) AS _t;
COMMIT;
SQL
cat >"$work/toggle.sql" <<SQL
\set n random(1, 500)
BEGIN ISOLATION LEVEL READ COMMITTED;
$kiosk_setup
SELECT to_json(_t.pgrst_result)::text, 1::bigint, NULL::bigint FROM (SELECT "public"."toggle_checkin_by_member_number"("p_event_id" := '00000000-0000-4000-8000-00000000e001', "p_member_number" := 'B' || lpad(:n::text, 4, '0')) AS pgrst_result) AS _t;
COMMIT;
SQL
cat >"$work/count.sql" <<SQL
BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY;
$office_setup
SELECT NULL::text, count(*), count(*) FROM (SELECT 1 FROM "public"."members" AS t0 WHERE t0."is_active" = 'true' AND t0."is_confirmed" = 'false' AND t0."organization_id" = '$org') AS _t;
COMMIT;
SQL

to_ms() {  # wrk prints 812.00us, 1.23ms or 1.05s
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000; printf "%.2f", n }'
}

# The gateway's own CPU time (user + system) in clock ticks: what one request costs it, which
# the other side's speed does not move; the machine's load does, so compare within one run.
gateway_ticks() { awk '{ print $14 + $15 }' "/proc/$GATEWAY_PID/stat"; }
ticks_per_second="$(getconf CLK_TCK)"

run_gateway() {  # script → "rps p50 p99 errors cpu_us_per_request"
  local before after out
  before="$(gateway_ticks)"
  out="$(wrk -t2 -c"$connections" -d"${secs}s" --latency -s "$here/$1" "$BACKEND_URL")"
  after="$(gateway_ticks)"
  local rps p50 p99 errors requests
  rps="$(awk '/Requests\/sec/ { print $2 }' <<<"$out")"
  p50="$(awk '$1 == "50%" { print $2 }' <<<"$out")"
  p99="$(awk '$1 == "99%" { print $2 }' <<<"$out")"
  errors="$(awk '/Non-2xx/ { print $NF }' <<<"$out")"
  requests="$(awk '/requests in/ { print $1 }' <<<"$out")"
  echo "$rps $(to_ms "$p50") $(to_ms "$p99") ${errors:-0} $(awk -v t="$((after - before))" -v n="$requests" -v hz="$ticks_per_second" 'BEGIN { printf "%.0f", (n > 0 ? t / hz * 1e6 / n : 0) }')"
}

run_direct() {  # script → "tps p50 p99 failures"
  ( set -a; . "$DB_DIR/cluster.env"; set +a
    cd "$work"
    rm -f pgb.*
    PGUSER="$TESSARO_AUTHENTICATOR_USER" PGPASSWORD="$TESSARO_AUTHENTICATOR_PASSWORD" \
      pgbench -n -M extended -c "$connections" -j 2 -T "$secs" -f "$1" -l --log-prefix=pgb "$PGDATABASE" >pgbench.out 2>&1 \
      || { cat pgbench.out >&2; exit 1; }
    local tps failed
    tps="$(awk '/^tps = / { print $3 }' pgbench.out)"
    failed="$(awk '/number of failed transactions/ { print $5 }' pgbench.out)"
    # per-transaction log: the third field is the latency in microseconds
    cat pgb.* | awk '{ print $3 }' | sort -n | awk -v f="${failed:-0}" -v t="$tps" '
      { v[NR] = $1 } END { printf "%.2f %.2f %.2f %s\n", t, v[int(NR * 0.5) + 1] / 1000, v[int(NR * 0.99) + 1] / 1000, f }'
  )
}

rounds="${BENCH_ROUNDS:-3}"
slice=$(( secs / rounds )); [ "$slice" -ge 1 ] || slice=1
printf '\nGateway vs. direct SQL, %d connections (b4: 4), %d s per side and case in %d alternating rounds\n' "$connections" "$((slice * rounds))" "$rounds"
printf '(the machine is shared: alternating slices let both sides meet the same background load)\n\n'
printf '%-34s %12s %8s %8s %6s %7s | %12s %8s %8s | %6s\n' "case" "gateway r/s" "p50 ms" "p99 ms" "non2xx" "CPU µs" "direct tps" "p50 ms" "p99 ms" "ratio"
# (b4): one door key may hold only half the pool (4 of 8), so at 8 connections half of the
# door's requests wait for its share by design; at 4 both sides run without that queue.
for case in "a:(a) kiosk members + category (500):members:8" "b:(b) toggle RPC:toggle:8" \
  "b4:(b4) toggle RPC, 4 connections:toggle:4" "c:(c) exact count (HEAD):count:8"; do
  IFS=: read -r _ label name conns <<<"$case"
  g_all=""; d_all=""
  for _ in $(seq 1 "$rounds"); do
    g_all+="$(secs="$slice" connections="$conns" run_gateway "$name.lua")"$'\n'
    d_all+="$(secs="$slice" connections="$conns" run_direct "$name.sql")"$'\n'
  done
  # throughput and p50: mean over rounds of equal length; p99: the worst round
  # the gateway's CPU per request: mean over rounds
  summary() { awk 'NF { n++; r += $1; p += $2; if ($3 > q) q = $3; e += $4; c += $5 } END { printf "%.2f %.2f %.2f %d %.0f\n", r / n, p / n, q, e, c / n }'; }
  read -r g_rps g_p50 g_p99 g_err g_cpu < <(summary <<<"$g_all")
  read -r d_tps d_p50 d_p99 _ < <(summary <<<"$d_all")
  ratio="$(awk -v g="$g_rps" -v d="$d_tps" 'BEGIN { printf "%.2f", (d > 0 ? g / d : 0) }')"
  printf '%-34s %12s %8s %8s %6s %7s | %12s %8s %8s | %6s\n' "$label" "$g_rps" "$g_p50" "$g_p99" "$g_err" "$g_cpu" "$d_tps" "$d_p50" "$d_p99" "$ratio"
  short="${label%% *} $name"
  bench_figure "$short gateway" "$g_rps" "r/s"
  bench_figure "$short gateway p99" "$g_p99" "ms"
  bench_figure "$short gateway CPU per request" "$g_cpu" "µs"
  bench_figure "$short direct" "$d_tps" "r/s"
  bench_figure "$short direct p99" "$d_p99" "ms"
  bench_figure "$short gateway÷direct" "$ratio" ""
done

# (d) the door under load from one heavy account.
export BENCH_DIR="$here"
door_run() {  # seconds → "rps p50 p95 p99 non2xx"
  local out; out="$(wrk -t1 -c2 -d"${1}s" --latency -s "$here/door.lua" "$BACKEND_URL")"
  local rps p50 p99 p95 errors
  rps="$(awk '/Requests\/sec/ { print $2 }' <<<"$out")"
  p50="$(awk '$1 == "50%" { print $2 }' <<<"$out")"
  p99="$(awk '$1 == "99%" { print $2 }' <<<"$out")"
  p95="$(awk '/^p95_us/ { printf "%.2f", $2 / 1000 }' <<<"$out")"
  errors="$(awk '/Non-2xx/ { print $NF }' <<<"$out")"
  echo "$rps $(to_ms "$p50") $p95 $(to_ms "$p99") ${errors:-0}"
}
door_secs=$((slice * rounds))
read -r alone_rps alone_p50 alone_p95 alone_p99 alone_err < <(door_run "$door_secs")
heavy_out="$work/heavy.out"
wrk -t1 -c"$connections" -d"$((door_secs + 2))s" --timeout 30s -s "$here/heavy.lua" "$BACKEND_URL" >"$heavy_out" &
heavy_pid=$!
sleep 1
read -r load_rps load_p50 load_p95 load_p99 load_err < <(door_run "$door_secs")
wait "$heavy_pid"
heavy_rps="$(awk '/Requests\/sec/ { print $2 }' "$heavy_out")"
heavy_total="$(awk '/requests in/ { print $1 }' "$heavy_out")"
heavy_refused="$(awk '/Non-2xx/ { print $NF }' "$heavy_out")"
printf '\n(d) door toggle (2 connections) while the office account floods slow reads (%d connections)\n' "$connections"
printf '%-34s %12s %8s %8s %8s %6s\n' "" "toggle r/s" "p50 ms" "p95 ms" "p99 ms" "non2xx"
printf '%-34s %12s %8s %8s %8s %6s\n' "door alone" "$alone_rps" "$alone_p50" "$alone_p95" "$alone_p99" "$alone_err"
printf '%-34s %12s %8s %8s %8s %6s\n' "door during the flood" "$load_rps" "$load_p50" "$load_p95" "$load_p99" "$load_err"
bench_figure "(d) door alone p95" "$alone_p95" "ms"
bench_figure "(d) door alone p99" "$alone_p99" "ms"
bench_figure "(d) door during flood p95" "$load_p95" "ms"
bench_figure "(d) door during flood p99" "$load_p99" "ms"
printf 'flood: %s requests (%s r/s), %s answered non-2xx (over its share: 503; statement timeout: 504)\n' \
  "${heavy_total:-0}" "${heavy_rps:-0}" "${heavy_refused:-0}"
