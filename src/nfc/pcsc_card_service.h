#pragma once

#include "nfc/card_service.h"
#include "nfc/clock.h"
#include "nfc/pcsc_api.h"

namespace tessaro::nfc {

// The four card operations over PC/SC. Stateless between calls: each call opens
// and releases its own context, so calls may run on any thread at the same time.
class PcscCardService final : public CardService {
public:
    PcscCardService(PcscApi& api, Clock& clock) : api_(api), clock_(clock) {}

    CardResult check_reader() override;
    CardResult scan() override;
    CardResult scan_once() override;
    CardResult write_member_number(const std::string& member_number) override;

private:
    PcscApi& api_;
    Clock& clock_;
};

}  // namespace tessaro::nfc
