#pragma once

#include <optional>
#include <string>
#include <variant>

#include "nfc/card_result.h"
#include "nfc/clock.h"
#include "nfc/pcsc_handles.h"

namespace tessaro::nfc {

// A step's value, or the failure record that ends the operation.
template <class T>
using StepOutcome = std::variant<T, CardResult>;

template <class T>
bool failed(const StepOutcome<T>& outcome) {
    return std::holds_alternative<CardResult>(outcome);
}

inline constexpr Millis kConnectPause{250};
inline constexpr std::chrono::seconds kConnectLimit{30};
inline constexpr int kTransmitAttempts = 3;
inline constexpr Millis kTransmitPause{120};
inline constexpr Millis kPagePause{40};

// Codes that mean "no card in a usable state" at connect time.
bool is_no_card_code(LONG rv);
// Codes that mean the card went away or was reset under a running exchange.
bool is_lost_card_code(LONG rv);

// "PC/SC Dienst nicht verfügbar: …" for a failed context open.
CardResult service_unavailable(LONG rv);

// Only the first listed reader is ever used.
StepOutcome<std::string> first_reader(PcscApi& api, SCARDCONTEXT context);

// Exclusive connect, retried every 250 ms while the card is missing or busy, for 30 s.
StepOutcome<CardConnection> waiting_connect(PcscApi& api, Clock& clock, SCARDCONTEXT context,
                                            const std::string& reader);

// An operation's own context and the reader it works on; the context is released last.
struct ReaderSession {
    PcscContext context;
    std::string reader;
};

// A fresh context and the first reader.
StepOutcome<ReaderSession> open_first_reader(PcscApi& api);

// The card in the first reader, held exclusively. Members close in reverse
// order: the card is disconnected before the context is released.
struct CardSession {
    ReaderSession session;
    CardConnection card;
};

// open_first_reader, then waiting_connect.
StepOutcome<CardSession> wait_for_card(PcscApi& api, Clock& clock);

// Up to three attempts while the card reports itself lost or reset.
StepOutcome<Bytes> repeated_transmit(CardConnection& connection, Clock& clock, const Bytes& command,
                                     const std::string& label);

// nullopt when the status word is 90 00; otherwise the failure carrying `uid`.
std::optional<CardResult> check_status_word(const Bytes& response, const std::string& label,
                                            std::optional<std::string> uid);

// One shared connect and one read, no waiting: what the listener does per card.
// The member number of a read area answer; a card without one is an empty card.
CardResult member_number_read(const Bytes& response);

CardResult single_read(PcscApi& api, SCARDCONTEXT context, const std::string& reader);

}  // namespace tessaro::nfc
