#pragma once

#include "nfc/card_service.h"
#include "nfc/listener_state.h"

namespace tessaro::app {

// TODO(card service): replaced by the PC/SC implementation.
class UnavailableCardService final : public nfc::CardService {
public:
    nfc::CardResult check_reader() override { return unavailable(); }
    nfc::CardResult scan() override { return unavailable(); }
    nfc::CardResult scan_once() override { return unavailable(); }
    nfc::CardResult write_member_number(const std::string& number) override {
        if (number.empty()) return nfc::CardResult::failure("Mitgliedsnummer ist leer.");
        return unavailable();
    }

private:
    static nfc::CardResult unavailable() { return nfc::CardResult::failure("Kartenzugriff ist nicht verfügbar."); }
};

class InertListener final : public nfc::NfcListenerState {
public:
    void start(nfc::MemberNumberSink) override { running_.exchange(true); }
    void stop() override { running_.store(false); }
};

}  // namespace tessaro::app
