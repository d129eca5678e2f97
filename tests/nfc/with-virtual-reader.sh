#!/usr/bin/env bash
# Runs a command against a private pcscd with the vpcd driver and a virtual
# member card lying on "Virtual PCD 00 00"; stops both afterwards, also on failure.
# Usage: with-virtual-reader.sh LOG_DIR COMMAND [ARG...]
# The command finds the card's control socket in TESSARO_VIRTUAL_CARD_CONTROL, and can
# unplug and plug in the reader with tests/nfc/reader-switch.sh off|on.
set -euo pipefail

# pcscd's socket lives at the fixed path /run/pcscd/pcscd.comm. A private mount
# namespace with its own /run/pcscd keeps a system pcscd (running or
# socket-activated) and other test runs out of our way.
if [ -z "${TESSARO_CARDS_PRIVATE_RUN:-}" ]; then
  if unshare --mount --propagation private true 2>/dev/null; then
    TESSARO_CARDS_PRIVATE_RUN=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
  if [ -S /run/pcscd/pcscd.comm ]; then
    echo "another pcscd owns /run/pcscd and no private mount namespace is possible" >&2
    exit 1
  fi
else
  mkdir -p /run/pcscd
  mount -t tmpfs -o mode=0755 tmpfs /run/pcscd
fi

log_dir="$1"; shift
build="${TESSARO_BUILD:?}"
card_bin="$build/tools/virtual-card/tessaro-virtual-card"
work="$(mktemp -d /tmp/tessaro-cards.XXXXXX)"
pcscd_pid="" card_pid=""

cleanup() {
  local status=$?
  [ -n "$card_pid" ] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null
  [ -n "$pcscd_pid" ] && kill "$pcscd_pid" 2>/dev/null && wait "$pcscd_pid" 2>/dev/null
  # a pcscd the reader switch started in its place
  if [ -f "$work/pcscd.pid" ] && [ "$(cat "$work/pcscd.pid")" != "$pcscd_pid" ]; then
    kill "$(cat "$work/pcscd.pid")" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT INT TERM

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# vpcd listens on two ports, one per slot: the chosen one and the next.
port=""
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 40000))
  if port_free "$candidate" && port_free $((candidate + 1)); then port="$candidate"; break; fi
done
[ -n "$port" ] || { echo "no free port pair for vpcd" >&2; exit 1; }

mkdir -p "$work/reader.conf.d"
cat >"$work/reader.conf.d/vpcd" <<CONF
FRIENDLYNAME "Virtual PCD"
DEVICENAME   /dev/null:$port
LIBPATH      /usr/lib/pcsc/drivers/serial/libifdvpcd.so
CHANNELID    $port
CONF

pcscd --foreground --config "$work/reader.conf.d" >"$log_dir/pcscd.log" 2>&1 &
pcscd_pid=$!
echo "$pcscd_pid" >"$work/pcscd.pid"
for _ in $(seq 100); do
  [ -S /run/pcscd/pcscd.comm ] && break
  kill -0 "$pcscd_pid" 2>/dev/null || { echo "pcscd did not start, see $log_dir/pcscd.log" >&2; exit 1; }
  sleep 0.1
done
[ -S /run/pcscd/pcscd.comm ] || { echo "pcscd socket missing" >&2; exit 1; }

export TESSARO_CARDS_WORK="$work" TESSARO_CARDS_LOGS="$log_dir"
export TESSARO_VIRTUAL_CARD_CONTROL="$work/card.sock"
"$card_bin" serve --control "$TESSARO_VIRTUAL_CARD_CONTROL" --vpcd-port "$port" --number 1007 \
  2>"$log_dir/virtual-card.log" &
card_pid=$!
for _ in $(seq 50); do
  [ -S "$TESSARO_VIRTUAL_CARD_CONTROL" ] && break
  sleep 0.1
done

"$@"
