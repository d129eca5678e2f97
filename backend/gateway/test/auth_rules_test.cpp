#include "auth_rules.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

TEST(NormalizeEmail, AcceptsAddressesAndLowerCasesThem) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"anna@verein.de", "anna@verein.de"},
        {"  Anna.Meier+kasse@Verein.DE ", "anna.meier+kasse@verein.de"},
        {"x@sub.example.org", "x@sub.example.org"},
        {"", std::nullopt},
        {"anna", std::nullopt},
        {"anna@", std::nullopt},
        {"@verein.de", std::nullopt},
        {"anna@verein", std::nullopt},
        {"anna@@verein.de", std::nullopt},
        {"anna meier@verein.de", std::nullopt},
        {"anna@verein.de'; drop table auth.users;--", std::nullopt},
        {std::string(300, 'a') + "@verein.de", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(normalize_email(input), expected);
    }
}

TEST(AuthErrors, CarryTheHostedMessageFragments) {
    EXPECT_EQ(auth_errors::invalid_credentials().message, "Invalid login credentials");
    EXPECT_EQ(auth_errors::email_not_confirmed().message, "Email not confirmed");
    EXPECT_EQ(auth_errors::user_already_exists().message, "User already registered");
    EXPECT_EQ(auth_errors::weak_password(6).message, "Password should be at least 6 characters.");
    EXPECT_EQ(auth_errors::invalid_email().message,
              "Unable to validate email address: invalid format");
    EXPECT_EQ(auth_errors::email_rate_limit().message, "Email rate limit exceeded");
    const auto j = auth_errors::weak_password(6).to_json();
    EXPECT_EQ(j["code"], 422);
    EXPECT_EQ(j["error_code"], "weak_password");
    EXPECT_EQ(j["weak_password"]["reasons"][0], "length");
}

TEST(AuthErrors, ASignInWaitTellsItsSecondsInMessageBodyAndHeader) {
    const auto e = auth_errors::signin_wait(540);
    EXPECT_EQ(e.status, 429);
    EXPECT_EQ(e.retry_after_seconds, 540);
    const auto j = e.to_json();
    EXPECT_EQ(j["error_code"], "over_request_rate_limit");
    EXPECT_EQ(j["msg"], "For security purposes, you can only request this after 540 seconds.");
    EXPECT_EQ(j["retry_after"], 540);
    EXPECT_EQ(auth_errors::request_rate_limit().retry_after_seconds, 0)
        << "a ceiling without a known end sends no Retry-After";
}

TEST(AuthErrors, RequestLimitsKeepTheAuthShape) {
    struct Case {
        AuthError error;
        int status;
        std::string error_code;
    };
    const Case cases[] = {
        {auth_errors::json_too_deep(64), 400, "bad_json"},
        {auth_errors::request_too_large(), 413, "request_too_large"},
        {auth_errors::request_timeout(), 408, "request_timeout"},
        {auth_errors::headers_too_large(), 431, "request_headers_too_large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error_code);
        const auto j = c.error.to_json();
        EXPECT_EQ(j["code"], c.status);
        EXPECT_EQ(j["error_code"], c.error_code);
        EXPECT_TRUE(j["msg"].is_string());
    }
}

TEST(PasswordLength, CountsCharactersNotBytes) {
    EXPECT_EQ(password_length("geheim"), 6u);
    EXPECT_EQ(password_length("ääääää"), 6u);
    EXPECT_EQ(password_length(""), 0u);
}

TEST(IsUuid, AcceptsOnlyTheTextualForm) {
    const std::pair<std::string, bool> cases[] = {
        {"0b6c3f7e-8a1d-4c2e-9f00-1a2b3c4d5e6f", true},
        {"0B6C3F7E-8A1D-4C2E-9F00-1A2B3C4D5E6F", true},
        {"", false},
        {"0b6c3f7e8a1d4c2e9f001a2b3c4d5e6f", false},
        {"0b6c3f7e-8a1d-4c2e-9f00-1a2b3c4d5e6", false},
        {"0b6c3f7e-8a1d-4c2e-9f00-1a2b3c4d5e6g", false},
        {"0b6c3f7e-8a1d-4c2e-9f00-1a2b3c4d5e6f'", false},
        {"' OR 1=1 --'-8a1d-4c2e-9f00-1a2b3c4d", false},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(is_uuid(input), expected);
    }
}

TEST(AccessTokenClaims, NameTheSessionTheTokenBelongsTo) {
    const nlohmann::json user = {{"email", "anna@verein.de"},
                                 {"app_metadata", {{"provider", "email"}}},
                                 {"user_metadata", {{"name", "Anna"}}}};
    const auto claims = access_token_claims("http://127.0.0.1:54321/auth/v1", "u-1", "s-1", user,
                                            1'800'000'000, 3600);
    EXPECT_EQ(claims["session_id"], "s-1");
    EXPECT_EQ(claims["sub"], "u-1");
    EXPECT_EQ(claims["role"], "authenticated");
    EXPECT_EQ(claims["aud"], "authenticated");
    EXPECT_EQ(claims["exp"], 1'800'003'600);
    EXPECT_EQ(claims["iat"], 1'800'000'000);
    EXPECT_EQ(claims["email"], "anna@verein.de");
    EXPECT_EQ(claims["user_metadata"]["name"], "Anna");
    EXPECT_EQ(session_id_claim(claims), "s-1");
}

TEST(SessionIdClaim, OnlySessionTokensNameASession) {
    const std::pair<nlohmann::json, std::optional<std::string>> cases[] = {
        {{{"role", "anon"}}, std::nullopt},
        {{{"role", "service_role"}, {"session_id", nullptr}}, std::nullopt},
        {{{"session_id", "s-1"}}, "s-1"},
        {{{"session_id", 42}}, ""},
        {nlohmann::json::array(), std::nullopt},
    };
    for (const auto& [claims, expected] : cases) {
        SCOPED_TRACE(claims.dump());
        EXPECT_EQ(session_id_claim(claims), expected);
    }
}

}  // namespace
}  // namespace tessaro::gateway
