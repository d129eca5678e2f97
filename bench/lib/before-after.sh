# shellcheck shell=bash
# Shared by the benchmark commands: figures and the former build beside the current one.
#
# A benchmark records each figure with `bench_figure LABEL VALUE UNIT` (bash) or
# `figure(label, value, unit)` from figures.mjs (node); both append to $BENCH_FIGURES when
# it is set. `bench_before_after "$0" "$@"` at the top of a run.sh handles
# `--before DIR` (a checkout of the former commit with its build in DIR/build, or in
# $TESSARO_BEFORE_BUILD): it measures that tree first, then this one, each with this
# benchmark's code, and prints both side by side. Without --before it returns at once.

bench_figure() {
  [ -n "${BENCH_FIGURES:-}" ] || return 0
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$BENCH_FIGURES"
}

bench_before_after() {
  local script="$1"; shift
  local before="" args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --before) before="${2:?--before braucht den Ordner des früheren Stands}"; shift 2 ;;
      --before=*) before="${1#--before=}"; shift ;;
      *) args+=("$1"); shift ;;
    esac
  done
  [ -n "$before" ] || return 0
  before="$(cd "$before" && pwd)"
  local now_root; now_root="$(cd "$(dirname "$script")/../.." && pwd)"
  local before_build="${TESSARO_BEFORE_BUILD:-$before/build}"
  local now_build="${TESSARO_BUILD:-$now_root/build}"
  [ -d "$before_build" ] || { echo "kein Build des früheren Stands in $before_build" >&2; exit 2; }
  local figures; figures="$(mktemp -d /tmp/tessaro-bench-figures.XXXXXX)"
  echo "== vorher: $before ($(git -C "$before" rev-parse --short HEAD 2>/dev/null || echo '?'))"
  TESSARO_ROOT="$before" TESSARO_BUILD="$before_build" BENCH_FIGURES="$figures/before.tsv" \
    "$script" "${args[@]}"
  echo
  echo "== nachher: $now_root ($(git -C "$now_root" rev-parse --short HEAD 2>/dev/null || echo '?'))"
  TESSARO_ROOT="$now_root" TESSARO_BUILD="$now_build" BENCH_FIGURES="$figures/now.tsv" \
    "$script" "${args[@]}"
  echo
  node "$now_root/bench/lib/side-by-side.mjs" "$figures/before.tsv" "$figures/now.tsv"
  rm -rf "$figures"
  exit 0
}
