/*
 * Checks access tokens and remembers the good ones, so a repeated token skips the signature check
 * and JSON parsing. verify looks in the map under a shared lock, tests a known token's expiry
 * again, and otherwise verifies it without a lock and stores the result. Refused tokens are not
 * stored.
 */
#include "verified_tokens.h"

namespace tessaro::gateway {
namespace {

// The expiry second itself counts as expired: 1000 is over at now = 1000. A token without expiry
// does not run out.
bool expired(const VerifiedToken& token, long long now) {
    return token.expires_at && *token.expires_at <= static_cast<double>(now);
}

}  // namespace

VerifiedTokens::VerifiedTokens(std::string secret, size_t capacity)
    : secret_(std::move(secret)), capacity_(capacity == 0 ? 1 : capacity) {}

VerifiedTokens::Outcome VerifiedTokens::verify(std::string_view token, long long now) {
    const std::string key(token);
    std::shared_ptr<const VerifiedToken> known;
    {
        std::shared_lock lock(mutex_);
        if (auto it = tokens_.find(key); it != tokens_.end()) known = it->second;
    }
    if (known) {
        if (!expired(*known, now)) return {JwtCheck::Status::Ok, std::move(known), {}};
        std::unique_lock lock(mutex_);
        tokens_.erase(key);
        return {JwtCheck::Status::Expired, nullptr, "JWT expired"};
    }

    JwtCheck check = verify_hs256(token, secret_, now);
    if (check.status != JwtCheck::Status::Ok) return {check.status, nullptr, check.message};
    auto verified = std::make_shared<VerifiedToken>();
    if (auto exp = check.claims.find("exp"); exp != check.claims.end())
        verified->expires_at = exp->get<double>();  // a number: verify_hs256 refuses others
    verified->claims_json = check.claims.dump();
    verified->claims = std::move(check.claims);

    // Clearing drops only the map's references; callers keep their claims through the shared_ptr.
    std::unique_lock lock(mutex_);
    // Tokens we issued long ago fill it only slowly; starting afresh keeps it simple and small.
    if (tokens_.size() >= capacity_) tokens_.clear();
    // Does nothing if another thread stored the same token first.
    tokens_.emplace(key, verified);
    return {JwtCheck::Status::Ok, std::move(verified), {}};
}

size_t VerifiedTokens::size() const {
    std::shared_lock lock(mutex_);
    return tokens_.size();
}

}  // namespace tessaro::gateway
