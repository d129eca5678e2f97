#!/usr/bin/env bash
# Unplugs the virtual reader (off: pcscd runs without it) or plugs it in again (on), by
# restarting the private pcscd of with-virtual-reader.sh with or without the reader's
# configuration; pcscd reads serial readers only when it starts.
# Usage: reader-switch.sh off|on   (inside with-virtual-reader.sh)
set -euo pipefail
work="${TESSARO_CARDS_WORK:?}"
logs="${TESSARO_CARDS_LOGS:?}"
case "${1:-}" in
  off) config="$work/no-reader.conf.d"; mkdir -p "$config" ;;
  on) config="$work/reader.conf.d" ;;
  *) echo "usage: $0 off|on" >&2; exit 2 ;;
esac

running="$(cat "$work/pcscd.pid")"
if [ -n "$running" ]; then
  kill "$running" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$running" 2>/dev/null || break; sleep 0.05; done
fi
rm -f /run/pcscd/pcscd.comm
pcscd --foreground --config "$config" >>"$logs/pcscd.log" 2>&1 &
echo $! >"$work/pcscd.pid"
for _ in $(seq 100); do
  [ -S /run/pcscd/pcscd.comm ] && exit 0
  sleep 0.05
done
echo "pcscd did not come back" >&2
exit 1
