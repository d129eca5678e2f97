#!/usr/bin/env bash
# Starts Debian's Chromium as the host asked, keeping for the tests its arguments and
# the mode of the launch page it was handed, as they were at the moment of the start.
set -euo pipefail
record="${TESSARO_TEST_BROWSER_RECORD:?}"
printf '%s\0' "$@" >"$record/$$.args"
for arg in "$@"; do
  case "$arg" in
    --app=file://*)
      encoded="${arg#--app=file://}"
      stat -c '%a %U %n' "$(printf '%b' "${encoded//%/\\x}")" >"$record/$$.launch" || true
      ;;
  esac
done
exec "${TESSARO_CHROMIUM:-/usr/bin/chromium}" "$@"
