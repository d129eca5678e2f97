#!/usr/bin/env bash
# Card commands end to end: pcscd with the vpcd reader driver, the virtual
# member card, and the host's command table driving the card service and listener.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
# The private pcscd needs its own mount namespace, which only root may make.
if [ "$(id -u)" -ne 0 ]; then
  case "${CI:-}" in
    "" | 0 | false) echo "ok - card commands # SKIP needs root for the private pcscd" && exit 0 ;;
    *) echo "not ok - card commands: need root for the private pcscd, and a CI run must run them" && exit 1 ;;
  esac
fi
artifacts="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}/cards"
mkdir -p "$artifacts"
"$TESSARO_ROOT/tests/nfc/with-virtual-reader.sh" "$artifacts" \
  "$TESSARO_BUILD/tests/nfc/tessaro_card_integration_tests" --gtest_output="xml:$artifacts/card-commands.xml"
