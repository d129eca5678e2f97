#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::host {

// A server paired by its key is trusted by the SHA-256 of its certificate's public key
// (the DER SubjectPublicKeyInfo), written "sha256/" + Base64: the form Chromium's SPKI
// list and curl's pinned keys take, and what survives a certificate renewed on the same key.
inline constexpr std::string_view kKeyPinPrefix = "sha256/";

// German reason why a pin cannot be one, or nullopt.
std::optional<std::string> key_pin_problem(std::string_view pin);

// The Base64 part of a pin, as Chromium's --ignore-certificate-errors-spki-list takes it.
std::string_view key_pin_digest(std::string_view pin);

// The pin of a 32-byte SHA-256 digest.
std::string key_pin_of_digest(std::string_view digest);

// The pin of a DER certificate, by the system's crypto (GnuTLS, CryptoAPI); nullopt when
// the certificate cannot be read.
std::optional<std::string> certificate_key_pin(std::string_view der_certificate);

}  // namespace tessaro::host
