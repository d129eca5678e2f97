#pragma once

#include <optional>
#include <utility>

#include "nfc/pcsc_api.h"

namespace tessaro::nfc {

// A resource-manager context, released when it goes out of scope.
class PcscContext {
public:
    // Opens a context of scope user; nullopt with `rv` set when that fails.
    static std::optional<PcscContext> open(PcscApi& api, LONG& rv);

    PcscContext(PcscContext&& other) noexcept
        : api_(other.api_),
          handle_(std::exchange(other.handle_, 0)),
          open_(std::exchange(other.open_, false)) {}
    PcscContext& operator=(PcscContext&&) = delete;
    PcscContext(const PcscContext&) = delete;
    PcscContext& operator=(const PcscContext&) = delete;
    ~PcscContext();

    PcscApi& api() const { return *api_; }
    SCARDCONTEXT handle() const { return handle_; }

private:
    PcscContext(PcscApi& api, SCARDCONTEXT handle) : api_(&api), handle_(handle), open_(true) {}
    PcscApi* api_;
    SCARDCONTEXT handle_;
    bool open_;
};

// How a connection leaves the card when it closes.
enum class CardDisposal {
    reset,             // SCARD_RESET_CARD
    unpower_or_reset,  // SCARD_UNPOWER_CARD, and SCARD_RESET_CARD if that fails
};

// A connection to the card in the reader, disconnected when it goes out of scope.
class CardConnection {
public:
    CardConnection(PcscApi& api, SCARDHANDLE card, DWORD protocol, CardDisposal disposal)
        : api_(&api), card_(card), protocol_(protocol), disposal_(disposal), open_(true) {}
    CardConnection(CardConnection&& other) noexcept
        : api_(other.api_),
          card_(other.card_),
          protocol_(other.protocol_),
          disposal_(other.disposal_),
          open_(std::exchange(other.open_, false)) {}
    CardConnection& operator=(CardConnection&&) = delete;
    CardConnection(const CardConnection&) = delete;
    CardConnection& operator=(const CardConnection&) = delete;
    ~CardConnection();

    LONG transmit(const Bytes& command, Bytes& response) {
        return api_->transmit(card_, protocol_, command, response);
    }

private:
    PcscApi* api_;
    SCARDHANDLE card_;
    DWORD protocol_;
    CardDisposal disposal_;
    bool open_;
};

}  // namespace tessaro::nfc
