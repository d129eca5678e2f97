#!/usr/bin/env bash
# Card commands end to end: pcscd with the vpcd reader driver, the virtual
# member card, and the host's command table driving the card service and listener.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
artifacts="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}/cards"
mkdir -p "$artifacts"
"$TESSARO_ROOT/tests/nfc/with-virtual-reader.sh" "$artifacts" \
  "$TESSARO_BUILD/tests/nfc/tessaro_card_integration_tests" --gtest_output="xml:$artifacts/card-commands.xml"
