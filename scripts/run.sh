#!/usr/bin/env bash
# Builds what changed and starts Tessaro from the source tree. The program runs its own
# local backend (PostgreSQL cluster + tessaro-backend in the user's data folder, created on
# first start) unless its connection setting names a server; closing the last window stops it.
#   scripts/run.sh [--seed-demo]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
args=()
for arg in "$@"; do
  case "$arg" in
    --seed-demo) args+=(--seed-demo) ;;
    *) echo "Unbekannte Option: $arg (erlaubt: --seed-demo)" >&2; exit 2 ;;
  esac
done

TESSARO_NO_UI_BUILD=1 "$root/scripts/build.sh" tessaro tessaro-backend tessaro-virtual-card

# The UI is built again only when one of its files is newer than the last build.
ui="$root/ui"
stale="$(find "$ui" \( -path "$ui/node_modules" -o -path "$ui/dist" \) -prune -o \
  -type f -newer "$ui/dist/index.html" -print -quit 2>/dev/null || echo missing)"
if [ ! -f "$ui/dist/index.html" ] || [ -n "$stale" ]; then
  (cd "$ui" && npm run --silent build)
fi
exec "$root/build/src/tessaro" "${args[@]}"
