#include "nfc/pcsc_factory.h"

#include "nfc/nfc_listener.h"
#include "nfc/pcsc_card_service.h"

namespace tessaro::nfc {
namespace {

// Both are stateless and live for the whole process, which outlives every
// service and listener thread that uses them.
SystemPcscApi& system_pcsc() {
    static SystemPcscApi api;
    return api;
}

SystemClock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace

std::unique_ptr<CardService> make_pcsc_card_service() {
    return std::make_unique<PcscCardService>(system_pcsc(), system_clock());
}

std::unique_ptr<NfcListenerState> make_pcsc_listener() {
    return std::make_unique<PcscNfcListener>(system_pcsc(), system_clock());
}

}  // namespace tessaro::nfc
