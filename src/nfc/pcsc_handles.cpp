#include "nfc/pcsc_handles.h"

namespace tessaro::nfc {

std::optional<PcscContext> PcscContext::open(PcscApi& api, LONG& rv) {
    SCARDCONTEXT handle = 0;
    rv = api.establish_context(SCARD_SCOPE_USER, handle);
    if (rv != SCARD_S_SUCCESS) return std::nullopt;
    return PcscContext(api, handle);
}

PcscContext::~PcscContext() {
    if (open_) api_->release_context(handle_);
}

CardConnection::~CardConnection() {
    if (!open_) return;
    if (disposal_ == CardDisposal::reset) {
        api_->disconnect(card_, SCARD_RESET_CARD);
        return;
    }
    if (api_->disconnect(card_, SCARD_UNPOWER_CARD) != SCARD_S_SUCCESS)
        api_->disconnect(card_, SCARD_RESET_CARD);
}

}  // namespace tessaro::nfc
