#!/usr/bin/env bash
# The server package as a volunteer admin meets it: installed with apt, set up for a name in
# the office network, its services started from their own unit files (there is no systemd
# as process 1 here, so this reads their command lines and runs them as their users), paired
# with from the program's window, backed up, checked, restored and purged.
#   tests/server/installed-server.sh DEB LOG_DIR
# Needs root. Caddy serves TLS on 127.0.0.2, the gateway and the database stay on 127.0.0.1.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
logs="$2"
host=127.0.0.2
units=/lib/systemd/system
lib=/usr/lib/tessaro-server
state=/var/lib/tessaro

ok() { echo "ok - $*"; }
fail() { echo "not ok - $*" >&2; exit 1; }
# Runs a command that must fail; its message (stdout and stderr) lands in $refusal.
refused() {
  if refusal="$("$@" 2>&1)"; then fail "accepted: $*"; fi
}

[ "$(id -u)" -eq 0 ] || fail "the server package test needs root"
! dpkg -s tessaro-server >/dev/null 2>&1 || fail "tessaro-server is already installed here; the test would replace it"
! pg_lsclusters -h 2>/dev/null | awk '$2 == "tessaro"' | grep -q . || fail "a cluster named tessaro exists already"

work="$(mktemp -d /tmp/tessaro-server-test.XXXXXX)"
chmod 0755 "$work"
service_pids=()
stop_services() {
  local pid
  for pid in "${service_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${service_pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  service_pids=()
}
cleanup() {
  stop_services
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tessaro-server >>"$logs/server-purge.log" 2>&1 || true
  pg_dropcluster 15 tessaro --stop >/dev/null 2>&1 || true
  rm -rf "$state" /etc/tessaro "$work"
  deluser --system --quiet tessaro >/dev/null 2>&1 || true
}
trap cleanup EXIT

port=""
for _ in $(seq 1 100); do
  p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  (exec 3<>"/dev/tcp/$host/$p") 2>/dev/null || { port="$p"; break; }
done

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$logs/server-install.log" 2>&1 \
  || { cat "$logs/server-install.log" >&2; fail "apt could not install $(basename "$deb")"; }
for file in /usr/sbin/tessaro-server $lib/tessaro-backend $lib/backend/cluster/tessaro-cluster \
  /usr/share/man/man8/tessaro-server.8.gz "$units/tessaro-backend.service" "$units/tessaro-proxy.service" \
  "$units/tessaro-backup.service" "$units/tessaro-backup.timer"; do
  [ -e "$file" ] || fail "$file is missing after the installation"
done
getent passwd tessaro >/dev/null || fail "the system user tessaro was not created"
ok "server package installed with apt"

systemd-analyze verify "$units"/tessaro-*.service "$units"/tessaro-*.timer 2>&1 | tee "$logs/systemd-analyze.log"
[ ! -s "$logs/systemd-analyze.log" ] || fail "systemd-analyze verify reports problems in the units"
grep -q '^ProtectSystem=strict' "$units/tessaro-backend.service" || fail "the gateway's unit is not sandboxed"
ok "units verified by systemd-analyze"

# Bad input is refused in German and leaves nothing behind.
refused tessaro-server setup --lan 'verein;rm -rf /'
[[ "$refusal" == *"ist kein gültiger Rechnername"* ]] || fail "bad name: $refusal"
refused tessaro-server setup --domain 192.168.1.10
[[ "$refusal" == *"braucht es einen Namen, keine IP-Adresse"* ]] || fail "IP as domain: $refusal"
[ ! -e /etc/tessaro/server.conf ] || fail "a refused setup wrote server.conf"
ok "setup refuses bad names and changes nothing"

tessaro-server setup --lan "$host" --bind "$host" --https-port "$port" >"$logs/server-setup.log" 2>&1 \
  || { cat "$logs/server-setup.log" >&2; fail "setup --lan failed"; }
grep -q "^Angewendet: 0001_schema.sql" "$logs/server-setup.log" || fail "setup did not report the migrations it applied"
pg_lsclusters -h | awk '$1 == 15 && $2 == "tessaro" && $4 == "online"' | grep -q . || fail "cluster 15/tessaro is not online"
[ "$(stat -c '%a %U' /etc/tessaro/gateway.env)" = "600 root" ] || fail "gateway.env is readable by others"
[ "$(stat -c '%a %G' $state/tls/server.key)" = "640 caddy" ] || fail "the TLS key is not for caddy alone"
ok "set up for $host with a cluster of its own"

# A unit's ExecStart run as its User=, with its EnvironmentFile= and Environment=.
unit_value() { sed -n "s/^$2=//p" "$units/$1" | head -n 1; }
start_unit() {
  local unit="$1" user command file env=()
  user="$(unit_value "$unit" User)"
  command="$(unit_value "$unit" ExecStart)"
  file="$(unit_value "$unit" EnvironmentFile)"
  [ -z "$file" ] || mapfile -t env < <(grep -E '^[A-Z_][A-Z0-9_]*=' "$file")
  local words
  # the unit's words, split as systemd splits these plain lines
  read -ra words <<<"$(unit_value "$unit" Environment) $command"
  setsid runuser -u "$user" -- env "${env[@]}" "${words[@]}" </dev/null >>"$logs/server-$unit.log" 2>&1 &
  service_pids+=("$!")
  started_pid="$!"
}
stop_gateway() {
  kill -TERM -- "-$gateway_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$gateway_pid" 2>/dev/null || break; sleep 0.1; done
}
# What systemctl restart does after a new setting.
restart_gateway() {
  stop_gateway
  start_unit tessaro-backend.service
  gateway_pid="$started_pid"
  for _ in $(seq 1 100); do through_tls /auth/v1/health >/dev/null 2>&1 && return; sleep 0.2; done
  fail "the gateway did not come back"
}
start_unit tessaro-backend.service
gateway_pid="$started_pid"
start_unit tessaro-proxy.service

key="$(cat $state/gateway/publishable-key 2>/dev/null || true)"
# As the paired programs do: the key's pin decides, not a certificate authority.
key_pin="$(openssl pkey -in $state/tls/server.key -pubout -outform DER | openssl dgst -sha256 -binary | base64)"
through_tls() {
  local path="$1"; shift
  curl -fsS -m 5 -k --pinnedpubkey "sha256//$key_pin" -H "apikey: $key" "$@" "https://$host:$port$path"
}
for _ in $(seq 1 100); do
  key="$(cat $state/gateway/publishable-key 2>/dev/null || true)"
  [ -n "$key" ] && through_tls /auth/v1/health >/dev/null 2>&1 && break
  sleep 0.2
done
through_tls /auth/v1/health >/dev/null || fail "the gateway does not answer through Caddy on https://$host:$port"
ok "services started from their units; TLS on $host:$port"

pairing="$(tessaro-server pair)"
text="$(grep '^tessaro-pairing:1 ' <<<"$pairing")" || fail "pair printed no pairing text"
served_pin="sha256/$(openssl s_client -connect "$host:$port" </dev/null 2>/dev/null | openssl x509 -pubkey -noout \
  | openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary | base64)"
[ "$text" = "tessaro-pairing:1 url=https://$host:$port key=$key pin=$served_pin" ] || fail "pairing text $text"
[ "$(grep -c '▀\|▄\|█' <<<"$pairing")" -gt 10 ] || fail "pair printed no QR code"
ok "pair prints the address, key and the pin of the key Caddy serves, with a QR code"

# The program's window pairs with it by the pasted text (refused with another pin).
mkdir -p "$work/server"
ln -s "$state/cluster" "$work/server/db"
cat >"$work/installed.json" <<EOF
{"url": "https://$host:$port", "key": "$key", "pin": "$served_pin", "dataDir": "$work/server",
 "accessLog": "$logs/server-tessaro-backend.service.log"}
EOF
rm -rf "$logs/desktop"
mkdir -p "$logs/desktop"
TESSARO_INSTALLED_SERVER="$work/installed.json" TESSARO_ARTIFACTS="$logs" \
  "$TESSARO_ROOT/tests/desktop/with-real-window.sh" "$logs/desktop" \
  node --test --test-reporter=spec --test-timeout=300000 "$TESSARO_ROOT/tests/desktop/pairing.test.mjs"

# Behind Caddy the door's wrong-PIN throttle still counts per client: one machine guessing
# locks itself out, not every door of every organization on the server.
open_door() {
  curl -s -m 5 -k --pinnedpubkey "sha256//$key_pin" --interface "$1" -H "apikey: $key" \
    -H 'content-type: application/json' -d "{\"p_checkin_id\": \"$2\", \"p_checkin_pin\": \"0000\"}" \
    "https://$host:$port/rest/v1/rpc/open_checkin"
}
for n in $(seq 1 12); do open_door 127.0.0.4 "RATEN$n" >/dev/null; done
[[ "$(open_door 127.0.0.4 RATEN13)" == *too_many_attempts* ]] || fail "the guessing client was not throttled"
answer="$(open_door 127.0.0.5 ANDERE1)"
[[ "$answer" != *too_many_attempts* ]] || fail "another client was throttled with the guessing one: $answer"
ok "behind Caddy a client guessing door PINs is throttled alone"

cluster_psql() { "$lib/backend/cluster/tessaro-cluster" psql "$state/cluster" -X -q -t -A "$@"; }

refused tessaro-server status
[[ "$refusal" == *"Noch keine Sicherung"* ]] || fail "status without a backup: $refusal"
# Older daily backups (empty stand-ins, a rotation only reads names) and one from a clock
# that ran ahead: 7 daily and 4 weekly stay, the future one takes no place.
for days in $(seq 1 60); do : >"$state/backups/tessaro-$(date -d "-$days days" +%F).dump"; done
: >"$state/backups/tessaro-$(date -d "+3 days" +%F).dump"
tessaro-server backup >"$logs/server-backup.log"
backup="$state/backups/tessaro-$(date +%F).dump"
[ -s "$backup" ] || fail "backup wrote no $backup"
for days in 0 1 2 3 4 5 6 -3; do
  [ -e "$state/backups/tessaro-$(date -d "-$days days" +%F).dump" ] || fail "rotation removed the backup of $days days ago"
done
kept="$(find "$state/backups" -name 'tessaro-*.dump' | wc -l)"
if [ "$kept" -lt 9 ] || [ "$kept" -gt 12 ]; then fail "rotation kept $kept backups"; fi
[ ! -e "$state/backups/tessaro-$(date -d "-40 days" +%F).dump" ] || fail "rotation kept a backup of 40 days ago"
tessaro-server status >"$logs/server-status.log" || { cat "$logs/server-status.log" >&2; fail "status needs attention after the backup"; }
ok "status asks for a backup until there is one; the backup rotates 7 daily and 4 weekly"

# A certificate close to its end: status warns, the daily job renews it with the same key.
openssl req -x509 -new -key $state/tls/server.key -out $state/tls/server.crt -days 5 -subj "/CN=$host" \
  -addext "subjectAltName=IP:$host" 2>/dev/null
refused tessaro-server status
[[ "$refusal" == *"Zertifikat läuft am"* ]] || fail "status with an expiring certificate: $refusal"
tessaro-server renew --if-due >/dev/null
tessaro-server status >/dev/null || fail "status needs attention after the renewal"
[ "$(tessaro-server pair | grep '^tessaro-pairing:1 ')" = "$text" ] || fail "the renewal changed the pin"
ok "status warns of an expiring certificate; renewing keeps the key and the pin"

# Restore: what was written after the backup is gone, the replaced state is kept, the
# running gateway answers from the restored database.
users_before="$(cluster_psql -c 'select count(*) from auth.users')"
cluster_psql -c "insert into auth.users (email) values ('nach-der-sicherung@verein.example')"
printf 'kein Dump' >"$work/fake.dump"
refused tessaro-server restore "$work/fake.dump" --yes
[[ "$refusal" == *"ist keine lesbare Sicherung"* ]] || fail "restore of a non-backup: $refusal"
refused tessaro-server restore "$backup" </dev/null
[[ "$refusal" == *"--yes"* ]] || fail "restore without confirmation: $refusal"
tessaro-server restore "$backup" --yes >"$logs/server-restore.log" 2>&1 \
  || { cat "$logs/server-restore.log" >&2; fail "restore failed"; }
kept="$(tail -n 1 "$logs/server-restore.log")"
[ "$(cluster_psql -c 'select count(*) from auth.users')" = "$users_before" ] || fail "the restore kept a user made after the backup"
[ "$(cluster_psql -d postgres -c "select count(*) from pg_database where datname = '$kept'")" = 1 ] \
  || fail "the replaced state $kept was not kept"
sign_up() {
  through_tls /auth/v1/signup -X POST -H 'content-type: application/json' \
    -d '{"email": "nach-der-wiederherstellung@verein.example", "password": "Ruder-2026!"}'
}
for _ in $(seq 1 50); do sign_up >/dev/null 2>&1 && break; sleep 0.2; done
[ "$(cluster_psql -c "select count(*) from auth.users where email = 'nach-der-wiederherstellung@verein.example'")" = 1 ] \
  || fail "the gateway does not write into the restored database"
ok "restore replaces the data, keeps the former state and the gateway goes on"

# A database that is no hosted project is refused before anything is written.
cluster_psql -c 'create database plain'
port_db="$(sed -n 's/^PGPORT=//p' $state/cluster/cluster.env)"
admin_pw="$(sed -n 's/^TESSARO_ADMIN_PASSWORD=//p' $state/cluster/cluster.env)"
refused env PGPASSWORD="$admin_pw" tessaro-server migrate --database-url "postgresql://tessaro_admin@127.0.0.1:$port_db/plain"
[[ "$refusal" == *"es fehlt die Funktion auth.uid()"*"Es wurde nichts geändert"* ]] || fail "migrate to a plain database: $refusal"
[ "$(cluster_psql -d plain -c "select count(*) from pg_namespace where nspname = 'tessaro_migrations'")" = 0 ] \
  || fail "migrate wrote into a database it refused"
ok "migrate --database-url refuses a database without the platform's roles"

refused tessaro-server mail --host smtp.example.de --security none --sender verein@example.de
[[ "$refusal" == *"Passwort im Klartext"* ]] || fail "mail without TLS off this machine: $refusal"
[ ! -e /etc/tessaro/mail.conf ] || fail "a refused mail setting was written"
ok "mail refuses to send a password unencrypted over the network"

# Mail through the association's relay: a stand-in on 127.0.0.5 that wants a login.
relay_port=""
for _ in $(seq 1 100); do
  p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  (exec 3<>"/dev/tcp/127.0.0.5/$p") 2>/dev/null || { relay_port="$p"; break; }
done
mkdir -p "$work/inbox"
printf 'relay-geheim\n' >"$work/relay-password"
"$TESSARO_ROOT/tests/gateway/smtp-receiver.py" --host 127.0.0.5 --port "$relay_port" \
  --user verein@verein.example --password-file "$work/relay-password" --folder "$work/inbox" \
  >"$logs/smtp-receiver.log" 2>&1 &
service_pids+=("$!")
for _ in $(seq 1 50); do grep -q ready "$logs/smtp-receiver.log" && break; sleep 0.2; done
grep -q ready "$logs/smtp-receiver.log" || fail "the mail relay stand-in did not start: $(tail -n 3 "$logs/smtp-receiver.log")"
set_mail() {
  printf '%s\n' "$1" | tessaro-server mail --host 127.0.0.5 --port "$relay_port" --security none \
    --user verein@verein.example --sender verein@verein.example >/dev/null
  [ "$(stat -c '%a %U' /etc/tessaro/smtp-password)" = "600 tessaro" ] || fail "the relay's password is readable by others"
  restart_gateway
}
sign_up_as() {
  through_tls /auth/v1/signup -X POST -H 'content-type: application/json' \
    -d "{\"email\": \"$1\", \"password\": \"Ruder-2026!\"}" >/dev/null
}
confirmed() { cluster_psql -c "select count(*) from auth.users where email = '$1' and email_confirmed_at is not null"; }

set_mail falsch
sign_up_as wartet@verein.example || fail "sign-up with a relay that refuses the login"
for _ in $(seq 1 100); do grep -q '"ok":false' $state/gateway/mail-status.json 2>/dev/null && break; sleep 0.2; done
refused tessaro-server status
[[ "$refusal" == *"⚠ Mail: "*"Die Links warten im Postausgang"* ]] || fail "status with a refused login: $refusal"
waiting="$(tessaro-server outbox)"
[[ "$waiting" == *"wartet@verein.example"*"/auth/v1/verify?token="* ]] || fail "the outbox does not show the waiting link: $waiting"
ok "a relay refusing the login: sign-up works, status says so, the link waits in the outbox"

set_mail relay-geheim
sign_up_as angekommen@verein.example || fail "sign-up with a working relay"
for _ in $(seq 1 100); do grep -ql angekommen "$work"/inbox/*.json 2>/dev/null && break; sleep 0.2; done
message="$(grep -l angekommen "$work"/inbox/*.json | head -n 1)"
[ -n "$message" ] || fail "no mail for angekommen@verein.example at the relay"
link="$(/usr/bin/python3 -c 'import email, re, sys
mail = email.message_from_binary_file(open(sys.argv[1], "rb"))
part = next(p for p in mail.walk() if p.get_content_type() == "text/plain")
print(re.search(r"https://\S+", part.get_payload(decode=True).decode()).group(0))' "${message%.json}.eml")"
[[ "$link" == "https://$host:$port/auth/v1/verify?token="* ]] || fail "the mail's link: $link"
curl -s -o /dev/null -m 5 -k --pinnedpubkey "sha256//$key_pin" "$link"
[ "$(confirmed angekommen@verein.example)" = 1 ] || fail "the mail's link did not confirm the account"
[ "$(confirmed wartet@verein.example)" = 0 ] || fail "an account was confirmed without its link"
tessaro-server status >"$logs/server-status-mail.log" || fail "status needs attention with a working relay"
grep -q "Mail über 127.0.0.5 funktioniert" "$logs/server-status-mail.log" || fail "status does not say that mail works"
ok "with the relay's password the mail arrives and its link confirms the account"

# Caddy logs a request that found no gateway, without the door's key or the session.
stop_gateway
code="$(curl -s -o /dev/null -w '%{http_code}' -m 5 -k --pinnedpubkey "sha256//$key_pin" \
  -H 'X-Checkin-Key: geheimer-tuerschluessel' -H 'Authorization: Bearer geheimes-token' \
  "https://$host:$port/rest/v1/rpc/toggle_checkin")" || true
[ "$code" = 502 ] || fail "a request without the gateway got $code"
grep -q 'toggle_checkin' "$logs/server-tessaro-proxy.service.log" || fail "Caddy did not log the failed request"
! grep -q 'geheimer-tuerschluessel\|geheimes-token' "$logs/server-tessaro-proxy.service.log" \
  || fail "Caddy's log holds the door key or the session"
ok "Caddy's log of a failed request leaves out the door key and the session"

# An upgrade migrates on its own; purging keeps the register.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" >"$logs/server-upgrade.log" 2>&1
grep -q "Alle Migrationen waren schon angewendet" "$logs/server-upgrade.log" || fail "the upgrade did not migrate"
stop_services
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tessaro-server >"$logs/server-purge.log" 2>&1
if [ -e /usr/sbin/tessaro-server ] || [ -e /etc/tessaro/gateway.env ]; then fail "purge left the program or its settings"; fi
pg_lsclusters -h | awk '$1 == 15 && $2 == "tessaro"' | grep -q . || fail "purge removed the register's database"
ok "an upgrade migrates; purging removes settings and keeps the register"
