#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaro::nfc {

// Outcome of one card operation. Failures are values, never exceptions:
// the message is German and shown to the user unchanged.
struct CardResult {
    bool success = false;
    std::string message;
    std::optional<std::string> uid;  // upper-case hex without separators

    static CardResult failure(std::string message, std::optional<std::string> uid = std::nullopt) {
        return {false, std::move(message), std::move(uid)};
    }
    static CardResult ok(std::string message, std::optional<std::string> uid = std::nullopt) {
        return {true, std::move(message), std::move(uid)};
    }
};

// Key order is part of the contract with the UI (success, message, uid),
// so this builds an order-preserving object.
inline nlohmann::ordered_json to_json(const CardResult& r) {
    nlohmann::ordered_json j;
    j["success"] = r.success;
    j["message"] = r.message;
    j["uid"] = r.uid ? nlohmann::ordered_json(*r.uid) : nlohmann::ordered_json(nullptr);
    return j;
}

}  // namespace tessaro::nfc
