#!/usr/bin/env bash
# Start time of the program, from launch to the start page painted on a backend that
# answers, cold (empty home: the cluster is created) and warm (cluster there, stopped), and
# the window's memory after start. With --before BINARY it first measures the former way of
# starting from the source tree: backend tool, UI build against it, then that program.
# Usage: bench/start/run.sh [--before PATH_TO_OLDER_TESSARO]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TESSARO_ROOT="$root" TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
work="$(mktemp -d /tmp/tessaro-bench-start.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
(cd "$root/ui" && node_modules/.bin/vite build --outDir "$work/ui" --emptyOutDir --logLevel warn)
export TESSARO_UI_DIR="$work/ui" TESSARO_DESKTOP_WORK="$work"
"$root/tests/desktop/in-display.sh" "$work" node "$root/bench/start/start-time.mjs" "$@"
