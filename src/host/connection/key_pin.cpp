/*
 * Checks, takes apart and builds the text form of a server's key pin, which is valid when the
 * prefix is there and the rest decodes to exactly 32 bytes.
 */
#include "host/connection/key_pin.h"

#include "host/bridge/base64.h"

namespace tessaro::host {

std::optional<std::string> key_pin_problem(std::string_view pin) {
    const auto digest =
        pin.starts_with(kKeyPinPrefix) ? decode_base64(key_pin_digest(pin)) : std::nullopt;
    if (!digest || digest->size() != 32)
        return "Der Schlüssel-Pin des Servers ist ungültig. Kopiere den Kopplungstext vollständig "
               "aus „tessaro-server pair“.";
    return std::nullopt;
}

// The view points into the caller's text, and a pin without the prefix comes back whole.
std::string_view key_pin_digest(std::string_view pin) {
    return pin.starts_with(kKeyPinPrefix) ? pin.substr(kKeyPinPrefix.size()) : pin;
}

std::string key_pin_of_digest(std::string_view digest) {
    return std::string(kKeyPinPrefix) + encode_base64(digest);
}

}  // namespace tessaro::host
