#!/usr/bin/env bash
# House style: one formatting (clang-format, Prettier, EditorConfig basics) and lint
# (ESLint for the UI, shellcheck for the scripts). Any difference or finding fails.
set -uo pipefail
root="${TESSARO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root" || exit 1

if ! { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error || exit 1
fi
# The UI's lint reads its types, so the UI's own packages must be there too.
[ -d ui/node_modules ] || (cd ui && npm ci --no-audit --no-fund --loglevel=error) || exit 1

status=0
check() {
  local name="$1"
  shift
  if "$@"; then
    echo "ok - $name"
  else
    echo "not ok - $name"
    status=1
  fi
}

mapfile -t cpp_files < <(git ls-files -- '*.cpp' '*.h')
# Shell scripts by name or by their first line, wherever they live.
mapfile -t shell_files < <(
  git ls-files | while read -r f; do
    case "$f" in
      *.sh) echo "$f" ;;
      *.*) ;;
      *) [ -f "$f" ] && head -n1 "$f" | grep -qE '^#!.*\b(ba)?sh\b' && echo "$f" ;;
    esac
  done
)
# Text files the formatters do not cover still keep the EditorConfig basics.
mapfile -t text_files < <(git ls-files -- ':!*.md' ':!*.csv' ':!*.jpg' ':!*.png' ':!package-lock.json')

# shellcheck disable=SC2317 # called through check
editorconfig_basics() {
  local f bad=0
  for f in "$@"; do
    [ -s "$f" ] || continue
    if grep -nE '[[:blank:]]+$' "$f" | sed "s|^|$f:|" | head -n3 | grep .; then bad=1; fi
    if [ "$(tail -c1 "$f" | od -An -tx1 | tr -d ' ')" != "0a" ]; then
      echo "$f: no newline at the end"
      bad=1
    fi
  done
  return "$bad"
}

check "clang-format (${#cpp_files[@]} files)" clang-format-14 --dry-run --Werror "${cpp_files[@]}"
check "prettier" npx --no-install prettier --check --log-level warn ui tests bench
check "eslint (ui)" npx --no-install eslint --max-warnings 0 ui
check "shellcheck (${#shell_files[@]} scripts)" shellcheck "${shell_files[@]}"
check "editorconfig: no trailing blanks, final newline" editorconfig_basics "${text_files[@]}"
exit "$status"
