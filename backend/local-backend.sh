#!/usr/bin/env bash
# The embedded local backend: a PostgreSQL cluster plus tessaro-backend in one data folder.
#
#   local-backend.sh up DATADIR [--port N] [--seed-demo] [--cors-origins "o1,o2"]
#                               [--require-email-confirmation] [--jwt-expiry SECONDS] [--ephemeral]
#   local-backend.sh down DATADIR
#   local-backend.sh status DATADIR
#
# `up` creates the cluster in DATADIR/db on first use, starts it, applies the migrations,
# starts tessaro-backend on 127.0.0.1:PORT (default 54321) in the background, waits until it
# answers and writes DATADIR/backend.env (BACKEND_URL, PUBLISHABLE_KEY, GATEWAY_PID, POSTGRES_PID).
# A small supervisor starts the gateway again if it crashes (noted in DATADIR/gateway.log).
# `down` stops the gateway (letting running requests finish) and then the cluster.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
cluster="$here/cluster/tessaro-cluster"
build_dir="${TESSARO_BUILD:-$root/build}"
gateway_bin="${TESSARO_BACKEND_BIN:-$build_dir/backend/gateway/tessaro-backend}"

die() { echo "local-backend: $*" >&2; exit 1; }

usage() {
  sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

abs_dir() {
  [ -n "${1:-}" ] || { usage >&2; exit 2; }
  [ -d "$1" ] || mkdir -p "$1"
  (cd "$1" && pwd)
}

pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

# The process a pid file names, when it is still the one whose command line holds `what`:
# never an unrelated one that reused the number. Builtins only, as every start asks.
recorded_pid() {
  local file="$1" what="$2" pid="" args=()
  [ -f "$file" ] || return 1
  IFS= read -r pid <"$file" || [ -n "$pid" ] || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && pid_alive "$pid" || return 1
  mapfile -d '' args 2>/dev/null <"/proc/$pid/cmdline" || return 1
  [[ " ${args[*]} " == *"$what"* ]] && echo "$pid"
}

gateway_pid() { recorded_pid "$1/gateway.pid" 'tessaro-backend'; }

supervisor_pid() { recorded_pid "$1/supervisor.pid" 'local-backend.sh supervise'; }

# Runs the gateway (the remaining arguments) and starts it again when a signal ended it:
# a crash, an abort, the kernel's OOM killer. Its own exit codes (0 after SIGTERM, 1 when
# the port or the database is unavailable) are final. The pause grows up to 30 s so a
# crash loop cannot spin, and starts over after a minute of steady running.
cmd_supervise() {
  local dir="$1"; shift
  local child="" stopping=0 delay=1 started status sleeper
  trap 'stopping=1; if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi' TERM INT
  while :; do
    started=$SECONDS
    "$@" </dev/null &
    child=$!
    echo "$child" >"$dir/gateway.pid"
    while :; do
      status=0
      wait "$child" || status=$?
      # A trapped signal ends `wait` early; the gateway may still be finishing requests.
      pid_alive "$child" || break
    done
    child=""
    [ "$stopping" -eq 0 ] || exit 0
    [ "$status" -gt 128 ] || exit "$status"
    if [ $((SECONDS - started)) -ge 60 ]; then delay=1; fi
    printf '{"event":"restart","signal":%d,"delay_seconds":%d}\n' $((status - 128)) "$delay"
    sleep "$delay" &
    sleeper=$!
    wait "$sleeper" || true
    kill "$sleeper" 2>/dev/null || true
    [ "$stopping" -eq 0 ] || exit 0
    delay=$((delay * 2 > 30 ? 30 : delay * 2))
  done
}

# Plain HTTP probe without extra tools: true when /auth/v1/health answers 200.
# The cluster lives in DATADIR/db. As root the server runs as `postgres`, which cannot
# enter folders such as /root/.local/share; the cluster then lives below /var/lib/tessaro
# and DATADIR/db-path remembers where.
cluster_dir() {
  local dir="$1"
  if [ -f "$dir/db-path" ]; then cat "$dir/db-path"; return; fi
  if [ -f "$dir/db/cluster.env" ] || [ "$(id -u)" -ne 0 ] || runuser -u postgres -- test -x "$dir" 2>/dev/null; then
    echo "$dir/db"
    return
  fi
  local base=/var/lib/tessaro/clusters
  mkdir -p "$base"
  chmod 0711 /var/lib/tessaro "$base"
  local db; db="$base/$(printf '%s' "$dir" | sha256sum | cut -c1-16)"
  echo "$db" >"$dir/db-path"
  echo "$db"
}

probe() {
  local port="$1" key="$2"
  (
    exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 1
    printf 'GET /auth/v1/health HTTP/1.0\r\nHost: 127.0.0.1\r\napikey: %s\r\n\r\n' "$key" >&3
    status=""
    IFS= read -r -t 5 status <&3 || true
    [[ "$status" == *" 200"* ]]
  ) 2>/dev/null
}

cmd_up() {
  local dir="" port=54321 seed=0 origins="" confirm=0 expiry="" ephemeral=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --port) port="${2:-}"; shift 2 ;;
      --port=*) port="${1#--port=}"; shift ;;
      --seed-demo) seed=1; shift ;;
      --cors-origins) origins="${2:-}"; shift 2 ;;
      --cors-origins=*) origins="${1#--cors-origins=}"; shift ;;
      --require-email-confirmation) confirm=1; shift ;;
      --jwt-expiry) expiry="${2:-}"; shift 2 ;;
      --ephemeral) ephemeral=(--ephemeral); shift ;;
      -*) die "unbekannte Option: $1" ;;
      *) [ -z "$dir" ] || die "nur ein Datenordner erlaubt"; dir="$1"; shift ;;
    esac
  done
  dir="$(abs_dir "$dir")"
  if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    die "ungültiger Port: $port"
  fi
  [ -x "$gateway_bin" ] || die "$gateway_bin fehlt; zuerst scripts/build.sh ausführen."
  [ -x "$cluster" ] || die "$cluster fehlt."

  local db; db="$(cluster_dir "$dir")"
  if [ ! -f "$db/cluster.env" ]; then
    echo "Lege die lokale Datenbank in $db an ..."
    "$cluster" init "$db" "${ephemeral[@]}" >/dev/null
  fi
  echo "Starte die Datenbank ..."
  "$cluster" start "$db"
  echo "Wende ausstehende Migrationen an ..."
  "$cluster" migrate "$db" >/dev/null
  if [ "$seed" -eq 1 ]; then
    # A CI run must not go on without the demo data: the tests that need it would pass untested.
    "$cluster" seed-demo "$db" || case "${CI:-}" in
      "" | 0 | false) echo "local-backend: Demo-Daten konnten nicht angelegt werden." >&2 ;;
      *) die "Demo-Daten konnten nicht angelegt werden." ;;
    esac
  fi

  local pid supervisor=""
  if pid="$(gateway_pid "$dir")" || supervisor="$(supervisor_pid "$dir")"; then
    echo "tessaro-backend läuft bereits (PID ${pid:-$supervisor})."
    [ -n "$supervisor" ] || supervisor="$(supervisor_pid "$dir")" || supervisor="$pid"
  else
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then die "Port $port ist bereits belegt."; fi
    echo "Starte tessaro-backend ..."
    local args=(--data-dir "$dir/gateway" --host 127.0.0.1 --port "$port")
    [ -z "$origins" ] || args+=(--cors-origins "$origins")
    [ "$confirm" -eq 0 ] || args+=(--require-email-confirmation)
    [ -z "$expiry" ] || args+=(--jwt-expiry "$expiry")
    # Cleared before the supervisor starts: it writes the file as soon as the gateway runs.
    rm -f "$dir/gateway.pid"
    (
      # The password travels in the environment, never on the command line.
      set -a; . "$db/cluster.env"; set +a
      export PGUSER="${TESSARO_AUTHENTICATOR_USER:-authenticator}" PGPASSWORD="$TESSARO_AUTHENTICATOR_PASSWORD"
      unset TESSARO_ADMIN_PASSWORD TESSARO_ADMIN_USER
      exec setsid bash "$here/local-backend.sh" supervise "$dir" "$gateway_bin" "${args[@]}" \
        </dev/null >>"$dir/gateway.log" 2>&1
    ) &
    supervisor=$!
    echo "$supervisor" >"$dir/supervisor.pid"
  fi

  local key="" tick
  # The gateway answers a few hundred milliseconds after its start; asking every 20 ms lets
  # the window go on as soon as it does (30 s in all). The pause is a read on a pipe nobody
  # writes to, which costs no process of its own.
  exec {tick}<> <(:)
  local i
  for ((i = 0; i < 1500; i++)); do
    [ -z "$key" ] && [ -f "$dir/gateway/publishable-key" ] && key="$(<"$dir/gateway/publishable-key")"
    if [ -n "$key" ] && probe "$port" "$key"; then break; fi
    pid_alive "$supervisor" || { tail -n 20 "$dir/gateway.log" >&2 || true; die "tessaro-backend ist beim Start beendet worden."; }
    read -r -t 0.02 -u "$tick" || true
  done
  exec {tick}>&-
  probe "$port" "$key" || { tail -n 20 "$dir/gateway.log" >&2 || true; die "tessaro-backend antwortet nicht."; }
  pid="$(gateway_pid "$dir")" || die "tessaro-backend antwortet, aber $dir/gateway.pid fehlt."

  local pg_pid=""
  [ -f "$db/pgdata/postmaster.pid" ] && IFS= read -r pg_pid <"$db/pgdata/postmaster.pid"
  {
    echo "BACKEND_URL=http://127.0.0.1:$port"
    echo "PUBLISHABLE_KEY=$key"
    echo "GATEWAY_PID=$pid"
    echo "POSTGRES_PID=$pg_pid"
    echo "OUTBOX_DIR=$dir/gateway/outbox"
    echo "DB_DIR=$db"
  } >"$dir/backend.env.tmp"
  mv "$dir/backend.env.tmp" "$dir/backend.env"
  echo "Lokales Backend läuft: http://127.0.0.1:$port"
}

cmd_down() {
  local dir; dir="$(abs_dir "${1:-}")"
  local pid="" supervisor=""
  pid="$(gateway_pid "$dir")" || pid=""
  supervisor="$(supervisor_pid "$dir")" || supervisor=""
  # The supervisor passes SIGTERM on and does not restart after it.
  if [ -n "$supervisor" ]; then kill -TERM "$supervisor"; elif [ -n "$pid" ]; then kill -TERM "$pid"; fi
  for _ in $(seq 1 150); do
    pid_alive "$pid" || pid_alive "$supervisor" || break
    sleep 0.1
  done
  for p in $pid $supervisor; do
    if pid_alive "$p"; then kill -KILL "$p" 2>/dev/null || true; fi
  done
  rm -f "$dir/gateway.pid" "$dir/supervisor.pid" "$dir/backend.env"
  local db; db="$(cluster_dir "$dir")"
  if [ -f "$db/cluster.env" ]; then "$cluster" stop "$db"; fi
  echo "Lokales Backend beendet."
}

cmd_status() {
  local dir; dir="$(abs_dir "${1:-}")"
  local pid
  if pid="$(gateway_pid "$dir")"; then
    echo "tessaro-backend läuft (PID $pid)."
  elif supervisor_pid "$dir" >/dev/null; then
    pid=""
    echo "tessaro-backend startet nach einem Absturz neu."
  else
    pid=""
    echo "tessaro-backend läuft nicht."
  fi
  local db; db="$(cluster_dir "$dir")"
  if [ -f "$db/cluster.env" ] && "$cluster" status "$db" >/dev/null 2>&1; then echo "Datenbank läuft."; else echo "Datenbank läuft nicht."; fi
  [ -n "${pid:-}" ]
}

command="${1:-help}"; shift || true
case "$command" in
  up) cmd_up "$@" ;;
  down) cmd_down "$@" ;;
  status) cmd_status "$@" ;;
  supervise) cmd_supervise "$@" ;;
  help|-h|--help) usage ;;
  *) usage >&2; exit 2 ;;
esac
