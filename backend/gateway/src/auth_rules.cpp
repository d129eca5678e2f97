/*
 * Holds the Auth rules that need no database: the error answers, the checks on addresses,
 * passwords and ids, and the content of an access token. The factories fill an AuthError by
 * position, and to_json makes the body from it. access_token_claims and session_id_claim are two
 * ends of one contract: the first writes the `session_id` claim that the second reads back.
 */
#include "auth_rules.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tessaro::gateway {

// Starts from `extra` and writes the fixed keys afterwards, so they win over keys of the same
// name. retry_after_seconds is not part of the body; it is meant for the header.
nlohmann::json AuthError::to_json() const {
    nlohmann::json j = extra;
    j["code"] = status;
    j["error_code"] = error_code;
    j["msg"] = message;
    return j;
}

namespace auth_errors {
AuthError invalid_credentials() {
    return {400, "invalid_credentials", "Invalid login credentials"};
}
AuthError email_not_confirmed() { return {400, "email_not_confirmed", "Email not confirmed"}; }
AuthError user_already_exists() { return {422, "user_already_exists", "User already registered"}; }
// The last argument becomes `extra`, so the body also carries a `weak_password` object whose
// `reasons` name the length.
AuthError weak_password(size_t min_length) {
    return {422,
            "weak_password",
            "Password should be at least " + std::to_string(min_length) + " characters.",
            {{"weak_password", {{"reasons", {"length"}}}}}};
}
AuthError invalid_email() {
    return {400, "validation_failed", "Unable to validate email address: invalid format"};
}
AuthError email_rate_limit() {
    return {429, "over_email_send_rate_limit", "Email rate limit exceeded"};
}
AuthError request_rate_limit() {
    return {429, "over_request_rate_limit", "Request rate limit reached"};
}
AuthError signin_wait(int seconds) {
    // The hosted API's wording for a caller who has to wait; clients that read no headers
    // still learn the time from it.
    AuthError e{429,
                "over_request_rate_limit",
                "For security purposes, you can only request this after " +
                    std::to_string(seconds) + " seconds.",
                {{"retry_after", seconds}}};
    // The body already has the wait through `extra`; this copy is what error_answer turns into the
    // header.
    e.retry_after_seconds = seconds;
    return e;
}
AuthError missing_grant() { return {400, "validation_failed", "Unsupported grant type"}; }
AuthError refresh_token_not_found() {
    return {400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
}
AuthError refresh_token_reused() {
    return {400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
}
AuthError no_token() {
    return {401, "no_authorization", "This endpoint requires a valid Bearer token"};
}
// The reason continues a fixed sentence, so pass a fragment such as "signature is invalid".
AuthError bad_jwt(const std::string& reason) {
    return {403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + reason};
}
AuthError session_not_found() {
    return {403, "session_not_found", "Session from session_id claim in JWT does not exist"};
}
AuthError session_expired() {
    return {400, "session_expired", "Invalid Refresh Token: Session Expired"};
}
AuthError user_not_found() {
    return {403, "user_not_found", "User from sub claim in JWT does not exist"};
}
AuthError bad_json() { return {400, "bad_json", "Could not parse request body as JSON"}; }
AuthError json_too_deep(size_t max_depth) {
    return {400, "bad_json",
            "Could not parse request body as JSON: nested deeper than " +
                std::to_string(max_depth) + " levels"};
}
AuthError request_too_large() { return {413, "request_too_large", "Request body too large"}; }
AuthError request_timeout() { return {408, "request_timeout", "Request not received in time"}; }
AuthError headers_too_large() {
    return {431, "request_headers_too_large", "Request header fields too large"};
}
AuthError otp_expired() { return {403, "otp_expired", "Email link is invalid or has expired"}; }
AuthError signup_disabled() {
    return {422, "signup_disabled", "Signups not allowed for this instance"};
}
AuthError resend_type() {
    return {400, "validation_failed", "Missing one of these types: signup, email_change"};
}
AuthError validation(const std::string& message) { return {400, "validation_failed", message}; }
}  // namespace auth_errors

std::optional<std::string> normalize_email(const std::string& raw) {
    std::string email = raw;
    // For blank text the search returns npos, and erase(0, npos) empties the string. The next line
    // then gets npos as well, which plus one wraps to 0, so it erases nothing and the empty check
    // below refuses the input.
    email.erase(0, email.find_first_not_of(" \t\r\n"));
    email.erase(email.find_last_not_of(" \t\r\n") + 1);
    // Checked before the pattern runs, so the regex never sees more than 255 bytes.
    if (email.empty() || email.size() > 255) return std::nullopt;
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    static const std::regex pattern(
        R"(^[a-z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)");
    if (!std::regex_match(email, pattern)) return std::nullopt;
    return email;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "für1" has five bytes, but
// the second byte of "ü" is skipped, which leaves four.
size_t password_length(const std::string& password) {
    return static_cast<size_t>(std::count_if(password.begin(), password.end(),
                                             [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

bool is_uuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // These positions split the text into hex groups of 8-4-4-4-12. Both letter cases pass,
        // and the version digit is not looked at.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// `now` is in Unix seconds: 1000 with an expiry of 3600 gives exp 4600. `user` must be an object,
// because value() throws on other JSON types; keys it lacks fall back to an empty text or object.
nlohmann::json access_token_claims(const std::string& issuer, const std::string& user_id,
                                   const std::string& session_id, const nlohmann::json& user,
                                   long long now, int expiry_seconds) {
    return {
        {"iss", issuer},
        {"sub", user_id},
        {"aud", "authenticated"},
        {"exp", now + expiry_seconds},
        {"iat", now},
        {"email", user.value("email", "")},
        {"phone", ""},
        {"app_metadata", user.value("app_metadata", nlohmann::json::object())},
        {"user_metadata", user.value("user_metadata", nlohmann::json::object())},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", "password"}, {"timestamp", now}}})},
        {"session_id", session_id},
        {"is_anonymous", false},
    };
}

// Keeps "names no session" (nullopt) apart from "names an unusable one" (empty text, which is_uuid
// refuses).
std::optional<std::string> session_id_claim(const nlohmann::json& claims) {
    if (!claims.is_object()) return std::nullopt;
    const auto it = claims.find("session_id");
    if (it == claims.end() || it->is_null()) return std::nullopt;
    // Present but not text names no session, so it is looked up as ended.
    return it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace tessaro::gateway
