#!/usr/bin/env bash
# Card commands end to end: pcscd with the vpcd reader driver, the virtual
# member card, and the host's command table driving the card service and listener.
set -euo pipefail
: "${TESSARO_ROOT:?}" "${TESSARO_BUILD:?}"
artifacts="${TESSARO_ARTIFACTS:-$TESSARO_ROOT/test-artifacts}/cards"
mkdir -p "$artifacts"

# pcscd's socket lives at the fixed path /run/pcscd/pcscd.comm. A private mount
# namespace with its own /run/pcscd keeps a system pcscd (running or
# socket-activated) and other test runs out of our way.
if [ -z "${TESSARO_CARDS_PRIVATE_RUN:-}" ]; then
  if unshare --mount --propagation private true 2>/dev/null; then
    TESSARO_CARDS_PRIVATE_RUN=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
  if [ -S /run/pcscd/pcscd.comm ]; then
    echo "15-cards: another pcscd owns /run/pcscd and no private mount namespace is possible" >&2
    exit 1
  fi
else
  mkdir -p /run/pcscd
  mount -t tmpfs -o mode=0755 tmpfs /run/pcscd
fi

"$TESSARO_ROOT/tests/nfc/with-virtual-reader.sh" "$artifacts" \
  "$TESSARO_BUILD/tests/nfc/tessaro_card_integration_tests" --gtest_output="xml:$artifacts/card-commands.xml"
