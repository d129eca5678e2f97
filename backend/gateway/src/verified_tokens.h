#pragma once
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "jwt.h"

namespace tessaro::gateway {

// A token whose signature has been checked, with what each request needs of it.
struct VerifiedToken {
    nlohmann::json claims;
    std::string claims_json;  // the claims as the database's request setting gets them
    std::optional<double> expires_at;
};

// Tokens that passed the signature check, by their exact text. Every request carries the
// publishable key and most carry a signed-in user's token; decoding, parsing and signing
// both again each time was a tenth of the gateway's work per request. Only a token signed
// with the secret gets in, so only tokens we issued take room; the expiry is checked on
// every use, and a token refused once is checked in full again next time.
class VerifiedTokens {
public:
    struct Outcome {
        JwtCheck::Status status = JwtCheck::Status::Malformed;
        std::shared_ptr<const VerifiedToken> token;  // set exactly when status is Ok
        std::string message;                         // verify_hs256's reason otherwise
    };

    explicit VerifiedTokens(std::string secret, size_t capacity = 4096);
    // `now` in seconds since the epoch, as for verify_hs256.
    Outcome verify(std::string_view token, long long now);
    size_t size() const;

private:
    const std::string secret_;
    const size_t capacity_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const VerifiedToken>> tokens_;
};

}  // namespace tessaro::gateway
