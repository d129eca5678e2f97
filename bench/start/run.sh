#!/usr/bin/env bash
# Start time of the program, from launch to the start page painted on a backend that
# answers, cold (empty home: the cluster is created) and warm (cluster there, stopped), and
# the window's memory after start. With --before BINARY it first measures the former way of
# starting from the source tree: backend tool, UI build against it, then that program.
# Given a former checkout instead (--before DIR, its build in DIR/build), it measures that
# checkout's program the same way and prints both side by side.
# Usage: bench/start/run.sh [--before PATH_TO_OLDER_TESSARO | --before FORMER_CHECKOUT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for ((i = 1; i < $#; i++)); do
  if [ "${!i}" = --before ]; then
    j=$((i + 1))
    if [ -d "${!j}" ]; then
      . "$here/../lib/before-after.sh"
      bench_before_after "$0" "$@"
    fi
  fi
done
root="${TESSARO_ROOT:-$(cd "$here/../.." && pwd)}"
export TESSARO_ROOT="$root" TESSARO_BUILD="${TESSARO_BUILD:-$root/build}"
work="$(mktemp -d /tmp/tessaro-bench-start.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
(cd "$root/ui" && node_modules/.bin/vite build --outDir "$work/ui" --emptyOutDir --logLevel warn)
export TESSARO_UI_DIR="$work/ui" TESSARO_DESKTOP_WORK="$work"
# The program finds the backend tool in the source tree it was built from; the tree measured
# here brings its own, so that a former checkout starts its backend its own way.
export TESSARO_LOCAL_BACKEND_TOOL="$root/backend/local-backend.sh"
"$root/tests/desktop/in-display.sh" "$work" node "$here/start-time.mjs" "$@"
