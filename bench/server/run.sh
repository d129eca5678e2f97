#!/usr/bin/env bash
# One Tessaro server hosting a regional federation: a fresh local backend with Caddy in
# front (TLS on 127.0.0.3, a self-signed certificate), 200 organizations of 1,000 members
# each, then for SECONDS (default 60) at once: 20 doors toggling check-ins, each with the
# door key of its own organization, and 20 office users reading, each from one
# organization (7 load the members screen, 7 the running meeting's check-ins, 6 the
# dashboard's counts); every client has one connection and sends its next request as soon
# as the answer is in. Everything goes through Caddy over HTTPS. Prints p50/p95/p99 and
# requests/s per kind, the total, the peak memory of gateway, PostgreSQL and Caddy, and
# the machine's load. Exits 1 when a request was refused (not 2xx, a socket error, or a
# 2xx answer that says no); a missed latency target is only reported.
#   bench/server/run.sh [--paced] [SECONDS]
set -euo pipefail
export LC_ALL=C.UTF-8  # ${#label} counts characters, awk prints decimal points
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
export TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
# --paced: each door lays a card every half second and each office user opens a screen
# every two seconds (a busy evening of 20 meetings) instead of sending as fast as answered.
door_pause=""; office_pause=""
if [ "${1:-}" = --paced ]; then door_pause=500; office_pause=2000; shift; fi
secs="${1:-${BENCH_SECONDS:-60}}"
if ! [[ "$secs" =~ ^[0-9]+$ ]] || [ "$secs" -lt 5 ] || [ "$secs" -gt 86400 ]; then
  echo "Die Dauer ($secs) muss eine ganze Zahl von Sekunden zwischen 5 und 86400 sein." >&2
  exit 2
fi
for tool in wrk node caddy openssl; do
  command -v "$tool" >/dev/null || { echo "$tool fehlt (scripts/install-deps.sh)" >&2; exit 1; }
done
tls_host=127.0.0.3
door_target_ms=50

work="$(mktemp -d /tmp/tessaro-bench-server.XXXXXX)"
# The cluster runs as `postgres` when we are root and must reach its folder; the door
# keys, tokens and Caddy's log (it names request headers) stay in a folder of our own.
chmod 0711 "$work"
secret="$work/secret"
mkdir -m 0700 "$secret"
# shellcheck disable=SC2317 # called through the trap
cleanup() {
  # Only jobs not yet waited for: the number of one that was may belong to someone else now.
  local pid running
  running="$(jobs -p)"
  for pid in $running; do kill "$pid" 2>/dev/null || true; done
  for pid in $running; do wait "$pid" 2>/dev/null || true; done
  "$root/backend/local-backend.sh" down "$work/data" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "Abgebrochen." >&2; exit 130' INT
trap 'exit 143' TERM

free_port() {  # host → a port nobody listens on there
  local p
  for _ in $(seq 1 100); do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    (exec 3<>"/dev/tcp/$1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  echo "Kein freier Port auf $1 gefunden." >&2
  return 1
}

read -r load1 load5 load15 _ </proc/loadavg
printf 'Tessaro-Server unter Last: 200 Organisationen × 1.000 Mitglieder, %d s, alles über Caddy (HTTPS)\n' "$secs"
printf 'Rechner: %d Kerne, Last zu Beginn %s %s %s (1/5/15 min)\n' "$(nproc)" "$load1" "$load5" "$load15"
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$TESSARO_BUILD/CMakeCache.txt" 2>/dev/null || true)"
# As the server package runs it: every connection comes from Caddy, so the gateway lets
# Caddy hold the connections of all clients and takes the client from Caddy's
# X-Forwarded-For.
export TESSARO_MAX_CONNECTIONS_PER_CLIENT="${TESSARO_MAX_CONNECTIONS_PER_CLIENT:-1024}"
export TESSARO_TRUSTED_PROXY=127.0.0.1
printf 'Gateway: %s, Build %s (%s), %s Datenbankverbindungen, bis %s Verbindungen von Caddy\n\n' \
  "$TESSARO_BUILD" "${build_type:-unbekannt}" \
  "$([ "$build_type" = Release ] && echo "wie ausgeliefert" || echo "langsamer als ausgeliefert")" \
  "${TESSARO_POOL_SIZE:-8}" "$TESSARO_MAX_CONNECTIONS_PER_CLIENT"

echo "Starte das lokale Backend ..."
"$root/backend/local-backend.sh" up "$work/data" \
  --port "$(free_port 127.0.0.1)" --ephemeral --jwt-expiry $((secs + 3600)) >/dev/null
set -a; . "$work/data/backend.env"; set +a

echo "Starte Caddy auf $tls_host ..."
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$secret/server-key.pem" -out "$work/server-cert.pem" -days 2 \
  -subj "/CN=$tls_host" -addext "subjectAltName=IP:$tls_host" 2>/dev/null
tls_port="$(free_port "$tls_host")"
SERVER_URL="https://$tls_host:$tls_port"
# As the server's own Caddyfile has it; never without skip_install_trust, which keeps
# Caddy's root certificate out of the system's trust store.
cat >"$work/Caddyfile" <<EOF
{
	admin off
	skip_install_trust
	auto_https disable_redirects
	storage file_system $secret/caddy-data
}
$SERVER_URL {
	bind $tls_host
	tls $work/server-cert.pem $secret/server-key.pem
	header Strict-Transport-Security "max-age=31536000"
	reverse_proxy ${BACKEND_URL#http://}
}
EOF
HOME="$secret" XDG_DATA_HOME="$secret" XDG_CONFIG_HOME="$secret" \
  caddy run --config "$work/Caddyfile" --adapter caddyfile >"$secret/caddy.log" 2>&1 &
caddy_pid=$!
caddy_up() { (exec 3<>"/dev/tcp/$tls_host/$tls_port") 2>/dev/null; }
for _ in $(seq 1 100); do
  caddy_up && break
  kill -0 "$caddy_pid" 2>/dev/null || break
  sleep 0.1
done
caddy_up || { echo "Caddy nimmt auf $SERVER_URL keine Verbindungen an." >&2; exit 1; }

echo "Lege 200 Organisationen mit je 1.000 Mitgliedern an (einige Sekunden) ..."
BENCH_OFFICE_PASSWORD="$(openssl rand -hex 16)"
export BENCH_OFFICE_PASSWORD
seed_started=$SECONDS
(umask 077; "$root/backend/cluster/tessaro-cluster" psql "$DB_DIR" -q -X -f "$here/seed.sql" >"$secret/clients")
grep '^door|' "$secret/clients" >"$secret/doors"
echo "  fertig nach $((SECONDS - seed_started)) s"

echo "Melde die 20 Büro-Nutzer über Caddy an ..."
(umask 077; SERVER_URL="$SERVER_URL" NODE_EXTRA_CA_CERTS="$work/server-cert.pem" \
  node "$here/sign-in.mjs" <"$secret/clients" >"$secret/office")
unset BENCH_OFFICE_PASSWORD
if [ "$(wc -l <"$secret/doors")" -ne 20 ] || [ "$(wc -l <"$secret/office")" -ne 20 ]; then
  echo "Die Testdaten nennen nicht 20 Türen und 20 Büro-Nutzer." >&2
  exit 1
fi

# The cluster's processes: the postmaster and its children.
postgres_pids() {
  local stat pid ppid
  echo "$POSTGRES_PID"
  for stat in /proc/[0-9]*/stat; do
    { read -r pid _ _ ppid _ <"$stat"; } 2>/dev/null || continue
    [ "$ppid" != "$POSTGRES_PID" ] || echo "$pid"
  done
}
# RSS counts the shared buffers once per process that touched them, PSS shares them out;
# both summed over the cluster, in KiB. The peaks of the sums go to $work/postgres-peak.
sample_postgres() {
  local peak_rss=0 peak_pss=0 count=0 rss pss n
  while :; do
    read -r rss pss n < <(postgres_pids | while read -r pid; do
      cat "/proc/$pid/status" "/proc/$pid/smaps_rollup" 2>/dev/null; echo "process"
    done | awk '/^VmRSS:/ { r += $2 } /^Pss:/ { p += $2 } /^process$/ { n++ } END { print r + 0, p + 0, n + 0 }')
    [ "$rss" -le "$peak_rss" ] || peak_rss=$rss
    [ "$pss" -le "$peak_pss" ] || peak_pss=$pss
    [ "$n" -le "$count" ] || count=$n
    echo "$peak_rss $peak_pss $count" >"$work/postgres-peak.new"
    mv -f "$work/postgres-peak.new" "$work/postgres-peak"
    sleep 1
  done
}
sample_postgres &

# kind|label|script|clients
kinds=(
  "door|Tür: Ein-/Auschecken (RPC)|door.lua|20"
  "members|Büro: Mitgliederliste mit Kategorie|members.lua|7"
  "checkins|Büro: Anwesende der Versammlung|checkins.lua|7"
  "counts|Büro: Zahlen (exakte Zählungen)|counts.lua|6"
)
export BENCH_DIR="$here" BENCH_DOORS="$secret/doors" BENCH_OFFICE="$secret/office" PUBLISHABLE_KEY
# CPU time of the server's parts over the run, so a figure can be put down to its part;
# the load generator's is what this shell's waited-for children used.
cpu_ticks() {  # pids → their CPU time so far, in clock ticks
  local pid
  for pid in "$@"; do sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null || true; done \
    | awk '{ t += $12 + $13 } END { print t + 0 }'
}
children_cpu() {  # file `times` wrote → seconds of the children
  awk 'NR == 2 { split($1 "+" $2, p, /[ms+]/); print p[1] * 60 + p[2] + p[4] * 60 + p[5] }' "$1"
}
mapfile -t server_pg_pids < <(postgres_pids)
# `times` only here in the shell itself: in a subshell it would count the subshell's children
times >"$work/times-before"
cpu_before=("$(cpu_ticks "$GATEWAY_PID")" "$(cpu_ticks "${server_pg_pids[@]}")" "$(cpu_ticks "$caddy_pid")" "$(children_cpu "$work/times-before")")
if [ -n "$door_pause" ]; then
  printf 'Last läuft %d s: 20 Türen (eine Karte je %d ms) und 20 Büro-Nutzer (eine Anfrage je %d ms) ...\n' \
    "$secs" "$door_pause" "$office_pause"
else
  printf 'Last läuft %d s: 20 Türen und 20 Büro-Nutzer, jede Anfrage sofort nach der Antwort ...\n' "$secs"
fi
load_pids=()
for entry in "${kinds[@]}"; do
  IFS='|' read -r kind _ script clients <<<"$entry"
  pause="$office_pause"
  [ "$kind" != door ] || pause="$door_pause"
  BENCH_PAUSE_MS="$pause" wrk -t"$clients" -c"$clients" -d"${secs}s" --timeout 30s -s "$here/$script" "$SERVER_URL" \
    >"$work/$kind.out" 2>&1 &
  load_pids+=($!)
done
for ((left = secs; left > 0; left -= 10)); do
  [ "$left" -eq "$secs" ] || printf '  noch %d s\n' "$left"
  sleep "$((left < 10 ? left : 10))" & wait $!
done
failed_runs=0
for pid in "${load_pids[@]}"; do wait "$pid" || failed_runs=$((failed_runs + 1)); done
read -r end1 end5 end15 _ </proc/loadavg
mapfile -t server_pg_pids < <(postgres_pids)
times >"$work/times-after"
cpu_after=("$(cpu_ticks "$GATEWAY_PID")" "$(cpu_ticks "${server_pg_pids[@]}")" "$(cpu_ticks "$caddy_pid")" "$(children_cpu "$work/times-after")")

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
# printf pads by bytes; the labels have umlauts.
label_column() { printf '%s%*s' "$1" $((36 - ${#1})) ""; }
printf '\n%s %7s %9s %8s %8s %8s %9s %7s %7s\n' "$(label_column Anfrage)" "Clients" "Anfr./s" "p50 ms" "p95 ms" "p99 ms" "nicht 2xx" "Socket" "Absage"
total_rps=0; total_clients=0; refusals=0; door_p95_us=""
for entry in "${kinds[@]}"; do
  IFS='|' read -r kind label _ clients <<<"$entry"
  line="$(grep '^result ' "$work/$kind.out" || true)"
  if [ -z "$line" ]; then
    echo "wrk hat für $label keine Ergebnisse geliefert:" >&2
    tail -n 5 "$work/$kind.out" >&2
    failed_runs=$((failed_runs + 1))
    continue
  fi
  declare -A r=()
  for field in ${line#result }; do r[${field%%=*}]=${field#*=}; done
  rps="$(awk -v n="${r[requests]}" -v us="${r[duration_us]}" 'BEGIN { printf "%.1f", n / (us / 1e6) }')"
  printf '%s %7d %9s %8s %8s %8s %9d %7d %7d\n' "$(label_column "$label")" "$clients" "$rps" "$(ms "${r[p50_us]}")" \
    "$(ms "${r[p95_us]}")" "$(ms "${r[p99_us]}")" "${r[non2xx]}" "${r[socket_errors]}" "${r[refused]}"
  total_rps="$(awk -v a="$total_rps" -v b="$rps" 'BEGIN { printf "%.1f", a + b }')"
  total_clients=$((total_clients + clients))
  refusals=$((refusals + r[non2xx] + r[socket_errors] + r[refused]))
  [ "$kind" != door ] || door_p95_us="${r[p95_us]}"
  unset r
done
printf '%s %7d %9s\n' "$(label_column Gesamt)" "$total_clients" "$total_rps"
echo "(Absage: 2xx-Antwort ohne Erfolg, z. B. ein Umschalten mit \"success\": false oder eine leere Liste)"

# VmHWM is the process's own peak; the gateway is one process.
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f MiB", kib / 1024 }'; }
gateway_now="$(cat "$work/data/gateway.pid" 2>/dev/null || echo "")"
read -r pg_rss pg_pss pg_count <"$work/postgres-peak"
echo
echo "Speicher (Spitze während des Laufs; PSS teilt den gemeinsamen Puffer anteilig auf):"
printf '  %-34s %s\n' "Gateway (VmHWM, PID $GATEWAY_PID):" "$(mib "$(peak_kib "$GATEWAY_PID")")"
printf '  %-34s %s\n' "PostgreSQL ($pg_count Prozesse, Summe):" "RSS $(mib "$pg_rss"), PSS $(mib "$pg_pss")"
printf '  %-34s %s\n' "Caddy (VmHWM):" "$(mib "$(peak_kib "$caddy_pid")")"
ticks="$(getconf CLK_TCK)"
cpu_share() {  # before after [seconds instead of ticks] → "12.3 s (20 %)"
  awk -v a="$1" -v b="$2" -v per="${3:-$ticks}" -v all="$((secs * $(nproc)))" \
    'BEGIN { s = (b - a) / per; printf "%.1f s (%.0f %% der Rechenzeit)", s, 100 * s / all }'
}
printf '\nCPU während der Last (%d s × %d Kerne):\n' "$secs" "$(nproc)"
printf '  %-34s %s\n' "Gateway:" "$(cpu_share "${cpu_before[0]}" "${cpu_after[0]}")"
printf '  %-34s %s\n' "PostgreSQL:" "$(cpu_share "${cpu_before[1]}" "${cpu_after[1]}")"
printf '  %-34s %s\n' "Caddy:" "$(cpu_share "${cpu_before[2]}" "${cpu_after[2]}")"
printf '  %-34s %s\n' "Lastgenerator (wrk):" "$(cpu_share "${cpu_before[3]}" "${cpu_after[3]}" 1)"
printf '\nLast am Ende %s %s %s (1/5/15 min), %d Kerne\n' "$end1" "$end5" "$end15" "$(nproc)"

if [ -n "$door_p95_us" ]; then
  door_p95="$(ms "$door_p95_us")"
  if [ "$door_p95_us" -le $((door_target_ms * 1000)) ]; then verdict="Ziel erreicht"; else verdict="Ziel verfehlt"; fi
  printf 'Tür p95 %s ms bei Ziel ≤ %d ms: %s\n' "$door_p95" "$door_target_ms" "$verdict"
fi

status=0
# The work folder goes with the cleanup, so what explains a failure is shown here: the
# gateway's own messages and the statuses it answered (its log has no secrets), and
# Caddy's messages without the request headers Caddy logs with them.
if [ "$gateway_now" != "$GATEWAY_PID" ]; then
  echo "FEHLER: Das Gateway ist während des Laufs neu gestartet worden:" >&2
  grep -v '"method"' "$work/data/gateway.log" | tail -n 10 >&2 || true
  status=1
fi
if [ "$refusals" -gt 0 ]; then
  echo "FEHLER: $refusals Anfragen wurden abgelehnt, die hätten durchgehen müssen." >&2
  echo "Antworten des Gateways:" >&2
  grep -o '"status":[0-9]*' "$work/data/gateway.log" | sort | uniq -c | sort -rn >&2 || true
  echo "Meldungen von Caddy:" >&2
  grep -o '"msg":"[^"]\{0,100\}' "$secret/caddy.log" | sort | uniq -c | sort -rn | head -n 5 >&2 || true
  status=1
fi
[ "$failed_runs" -eq 0 ] || status=1
exit "$status"
