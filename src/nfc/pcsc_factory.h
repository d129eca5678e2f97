#pragma once

#include <memory>

#include "nfc/card_service.h"
#include "nfc/listener_state.h"

namespace tessaro::nfc {

// The card service and the card listener over the system's PC/SC library.
std::unique_ptr<CardService> make_pcsc_card_service();
std::unique_ptr<NfcListenerState> make_pcsc_listener();

}  // namespace tessaro::nfc
