#include "jwt.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";

TEST(Base64Url, RoundTripsEveryLength) {
    for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba",
                                                         "foobar", std::string("\xff\xfe\0", 3)}) {
        EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
    }
    EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
    EXPECT_FALSE(base64url_decode("a+b/").has_value());
}

TEST(VerifyHs256, AcceptsOwnTokensAndRejectsEverythingElse) {
    const long long now = 1'800'000'000;
    const auto good =
        sign_hs256({{"sub", "u1"}, {"role", "authenticated"}, {"exp", now + 60}}, kSecret);
    const auto check = verify_hs256(good, kSecret, now);
    ASSERT_EQ(check.status, JwtCheck::Status::Ok);
    EXPECT_EQ(check.claims["sub"], "u1");

    const std::string payload =
        good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    const std::string none_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");
    const std::string hs512_header = base64url_encode(R"({"alg":"HS512","typ":"JWT"})");
    const std::string admin_payload = base64url_encode(R"({"sub":"u1","role":"service_role"})");
    struct Case {
        std::string name;
        std::string token;
        JwtCheck::Status status;
    };
    const Case cases[] = {
        {"wrong secret",
         sign_hs256({{"role", "authenticated"}}, "another-secret-another-secret-xx"),
         JwtCheck::Status::BadSignature},
        {"alg none", none_header + "." + payload + ".", JwtCheck::Status::UnsupportedAlgorithm},
        {"alg HS512", hs512_header + "." + payload + "." + good.substr(good.rfind('.') + 1),
         JwtCheck::Status::UnsupportedAlgorithm},
        {"swapped payload",
         good.substr(0, good.find('.')) + "." + admin_payload + good.substr(good.rfind('.')),
         JwtCheck::Status::BadSignature},
        {"expired", sign_hs256({{"role", "authenticated"}, {"exp", now}}, kSecret),
         JwtCheck::Status::Expired},
        {"exp not a number", sign_hs256({{"exp", "tomorrow"}}, kSecret),
         JwtCheck::Status::Malformed},
        {"two parts", "abc.def", JwtCheck::Status::Malformed},
        {"four parts", good + ".x", JwtCheck::Status::Malformed},
        {"not base64", "@@.@@.@@", JwtCheck::Status::Malformed},
        {"not json", base64url_encode("x") + "." + base64url_encode("y") + ".z",
         JwtCheck::Status::Malformed},
        {"empty", "", JwtCheck::Status::Malformed},
        {"truncated signature", good.substr(0, good.size() - 1), JwtCheck::Status::BadSignature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = verify_hs256(c.token, kSecret, now);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(r.claims.is_null());
    }
}

}  // namespace
}  // namespace tessaro::gateway
