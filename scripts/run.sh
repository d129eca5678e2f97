#!/usr/bin/env bash
# Builds Tessaro and runs it on this machine with the local backend:
# PostgreSQL cluster + tessaro-backend in the user's data folder (created on
# first start), the UI built against it, then the window. Closing the window
# stops the backend again.
#   scripts/run.sh [--seed-demo]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seed=()
for arg in "$@"; do
  case "$arg" in
    --seed-demo) seed=(--seed-demo) ;;
    *) echo "Unbekannte Option: $arg (erlaubt: --seed-demo)" >&2; exit 2 ;;
  esac
done

TESSARO_NO_UI_BUILD=1 "$root/scripts/build.sh" tessaro tessaro-backend

data="${XDG_DATA_HOME:-$HOME/.local/share}/com.veska.tessaro"
backend_dir="$data/backend"
mkdir -p "$backend_dir"
export TESSARO_BUILD="$root/build"

"$root/backend/local-backend.sh" up "$backend_dir" "${seed[@]}"
trap '"$root/backend/local-backend.sh" down "$backend_dir"' EXIT
source "$backend_dir/backend.env"

# The backend address and key are build settings of the UI.
(cd "$root/ui" && VITE_BACKEND_URL="$BACKEND_URL" VITE_PUBLISHABLE_KEY="$PUBLISHABLE_KEY" npm run --silent build)
"$root/build/src/tessaro"
