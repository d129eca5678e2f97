#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaro::nfc {

// What ended a card operation, so callers decide by kind and never by the wording.
enum class CardFailure {
    service_unavailable,  // no PC/SC service (pcscd / Smart Card service not running)
    reader_error,         // the reader list or the reader itself answered with an error
    no_reader,
    reader_busy,
    no_card,  // nothing on the reader, or taken away before the first exchange
    timeout,  // waited for a card that never came
    card_lost,
    card_refused,  // the card answered a command with an error status word
    empty_card,
    invalid_member_number,
};

inline constexpr CardFailure kAllCardFailures[] = {
    CardFailure::service_unavailable,
    CardFailure::reader_error,
    CardFailure::no_reader,
    CardFailure::reader_busy,
    CardFailure::no_card,
    CardFailure::timeout,
    CardFailure::card_lost,
    CardFailure::card_refused,
    CardFailure::empty_card,
    CardFailure::invalid_member_number,
};

// The wire name of a failure kind: the page's `CardFailure` strings.
inline const char* failure_name(CardFailure failure) {
    switch (failure) {
        case CardFailure::service_unavailable:
            return "service_unavailable";
        case CardFailure::reader_error:
            return "reader_error";
        case CardFailure::no_reader:
            return "no_reader";
        case CardFailure::reader_busy:
            return "reader_busy";
        case CardFailure::no_card:
            return "no_card";
        case CardFailure::timeout:
            return "timeout";
        case CardFailure::card_lost:
            return "card_lost";
        case CardFailure::card_refused:
            return "card_refused";
        case CardFailure::empty_card:
            return "empty_card";
        case CardFailure::invalid_member_number:
            return "invalid_member_number";
    }
    return "reader_error";
}

// Outcome of one card operation. Failures are values, never exceptions: the message is German
// and shown to the user unchanged. A read carries the member number written on the card, a
// write the chip's UID (also when the write broke off after the UID was known, so the door
// can name the card).
struct CardResult {
    bool success = false;
    std::string message;
    std::optional<CardFailure> failure;
    std::optional<std::string> member_number;
    std::optional<std::string> chip_uid;  // upper-case hex without separators

    static CardResult failed(CardFailure kind, std::string message,
                             std::optional<std::string> chip_uid = std::nullopt) {
        return {false, std::move(message), kind, std::nullopt, std::move(chip_uid)};
    }
    static CardResult read(std::string member_number) {
        return {true, member_number, std::nullopt, member_number, std::nullopt};
    }
    static CardResult written(std::string chip_uid) {
        return {true, "Karte erfolgreich beschrieben. UID " + chip_uid, std::nullopt, std::nullopt,
                std::move(chip_uid)};
    }
    static CardResult done(std::string message) {
        return {true, std::move(message), std::nullopt, std::nullopt, std::nullopt};
    }
};

// The page's `CardResult`, keys in this order.
inline nlohmann::ordered_json to_json(const CardResult& r) {
    const auto text_or_null = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j;
    j["success"] = r.success;
    j["message"] = r.message;
    j["failure"] = r.failure ? nlohmann::ordered_json(failure_name(*r.failure))
                             : nlohmann::ordered_json(nullptr);
    j["memberNumber"] = text_or_null(r.member_number);
    j["chipUid"] = text_or_null(r.chip_uid);
    return j;
}

}  // namespace tessaro::nfc
