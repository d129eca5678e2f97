#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::gateway {

std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

std::string sign_hs256(const nlohmann::json& claims, const std::string& secret);

struct JwtCheck {
    enum class Status { Ok, Malformed, UnsupportedAlgorithm, BadSignature, Expired };
    Status status = Status::Malformed;
    nlohmann::json claims;
    std::string message;  // client-facing reason, never the token itself
};

// Accepts only HS256 tokens signed with `secret`; `now` in seconds since the epoch.
JwtCheck verify_hs256(std::string_view token, const std::string& secret, long long now);

}  // namespace tessaro::gateway
