#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaro::gateway {

// An Auth API failure in the shape the client library reads (code, error_code, msg).
struct AuthError {
    int status = 400;
    std::string error_code;
    std::string message;
    nlohmann::json extra = nlohmann::json::object();
    // Seconds until a throttled caller may try again; sent as `Retry-After` when set.
    int retry_after_seconds = 0;

    nlohmann::json to_json() const;
};

struct AuthException {
    AuthError error;
};

namespace auth_errors {
AuthError invalid_credentials();
AuthError email_not_confirmed();
AuthError user_already_exists();
AuthError weak_password(size_t min_length);
AuthError invalid_email();
AuthError email_rate_limit();
AuthError request_rate_limit();
AuthError signin_wait(int seconds);
AuthError missing_grant();
AuthError refresh_token_not_found();
AuthError refresh_token_reused();
AuthError no_token();
AuthError bad_jwt(const std::string& reason);
AuthError session_not_found();
AuthError session_expired();
AuthError user_not_found();
AuthError bad_json();
AuthError json_too_deep(size_t max_depth);
AuthError request_too_large();
AuthError request_timeout();
AuthError headers_too_large();
AuthError otp_expired();
AuthError signup_disabled();
AuthError resend_type();
AuthError validation(const std::string& message);
}  // namespace auth_errors

// Trimmed and lower-cased address, or nullopt when it is not an e-mail address.
std::optional<std::string> normalize_email(const std::string& raw);

// Length in characters (UTF-8 code points).
size_t password_length(const std::string& password);

// True for the textual form of a UUID (ids in tokens are checked before they reach SQL).
bool is_uuid(const std::string& text);

// The access token's claims as the hosted Auth API issues them; `user` is the user JSON.
nlohmann::json access_token_claims(const std::string& issuer, const std::string& user_id,
                                   const std::string& session_id, const nlohmann::json& user,
                                   long long now, int expiry_seconds);

// The session a verified access token belongs to; nullopt for keys without one.
std::optional<std::string> session_id_claim(const nlohmann::json& claims);

}  // namespace tessaro::gateway
