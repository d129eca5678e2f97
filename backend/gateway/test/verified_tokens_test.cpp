#include "verified_tokens.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";
const long long kNow = 1'800'000'000;

TEST(VerifiedTokens, AKnownTokenIsNotCheckedAgainButItsExpiryIs) {
    VerifiedTokens tokens(kSecret);
    const auto token =
        sign_hs256({{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}}, kSecret);

    const auto first = tokens.verify(token, kNow);
    ASSERT_EQ(first.status, JwtCheck::Status::Ok);
    EXPECT_EQ(first.token->claims["sub"], "u1");
    EXPECT_EQ(first.token->claims_json, first.token->claims.dump());
    const auto again = tokens.verify(token, kNow + 59);
    ASSERT_EQ(again.status, JwtCheck::Status::Ok);
    EXPECT_EQ(again.token, first.token);  // the same verified claims, not a second check

    const auto late = tokens.verify(token, kNow + 60);
    EXPECT_EQ(late.status, JwtCheck::Status::Expired);
    EXPECT_EQ(late.message, "JWT expired");
    EXPECT_EQ(late.token, nullptr);
    EXPECT_EQ(tokens.size(), 0u);
    EXPECT_EQ(tokens.verify(token, kNow).status, JwtCheck::Status::Ok);  // checked in full again
}

TEST(VerifiedTokens, RefusedTokensAnswerAsTheFullCheckAndTakeNoRoom) {
    VerifiedTokens tokens(kSecret);
    const auto good = sign_hs256({{"role", "anon"}}, kSecret);
    struct Case {
        std::string name;
        std::string token;
    };
    const Case cases[] = {
        {"another secret's", sign_hs256({{"role", "anon"}}, "another-secret-another-secret-xx")},
        {"altered signature", good.substr(0, good.size() - 2) + (good.back() == 'A' ? "BB" : "AA")},
        {"expired", sign_hs256({{"role", "anon"}, {"exp", kNow}}, kSecret)},
        {"two parts", good.substr(0, good.rfind('.'))},
        {"not base64", good + "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto full = verify_hs256(c.token, kSecret, kNow);
        for (int round = 0; round < 2; ++round) {
            const auto outcome = tokens.verify(c.token, kNow);
            EXPECT_EQ(outcome.status, full.status);
            EXPECT_EQ(outcome.message, full.message);
            EXPECT_EQ(outcome.token, nullptr);
        }
    }
    EXPECT_EQ(tokens.size(), 0u);
}

TEST(VerifiedTokens, StaysWithinItsCapacity) {
    VerifiedTokens tokens(kSecret, 2);
    for (int i = 0; i < 5; ++i) {
        const auto token = sign_hs256({{"sub", "u" + std::to_string(i)}}, kSecret);
        ASSERT_EQ(tokens.verify(token, kNow).status, JwtCheck::Status::Ok);
        EXPECT_LE(tokens.size(), 2u);
        EXPECT_EQ(tokens.verify(token, kNow).token->claims["sub"], "u" + std::to_string(i));
    }
}

}  // namespace
}  // namespace tessaro::gateway
