/*
 * Checks the pin that ties a connection to a server's public key. certificate_key_pin computes it
 * from a DER certificate, key_pin_problem judges a pin given as text, and key_pin_digest takes out
 * the bare digest.
 */
#include <gtest/gtest.h>

#include "host/bridge/base64.h"
#include "host/connection/key_pin.h"

using namespace tessaro::host;

namespace {

// A self-signed certificate for tessaro.lan on a P-256 key; its pin is what
// `openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64` gives.
const char* const kCertificateBase64 =
    "MIIBmjCCAT+gAwIBAgIUcJkq4AIOVhJ6PkC5Addh9Rn6+OYwCgYIKoZIzj0EAwIwFjEUMBIGA1UEAwwL"
    "dGVzc2Fyby5sYW4wHhcNMjYxMjE3MTA0NjUxWhcNMzYxMjE0MTA0NjUxWjAWMRQwEgYDVQQDDAt0ZXNz"
    "YXJvLmxhbjBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGan3Y+z2hB7QpO82c6YHS8ICE8Bz5/TY06K"
    "vI9uhmLpA0M0FbcSQ97+NNLN3UI/xDM945IdfN5f/2V0TMxslXyjazBpMB0GA1UdDgQWBBSrlhzRMxtQ"
    "8ky/liN2kZOKAJV5yTAfBgNVHSMEGDAWgBSrlhzRMxtQ8ky/liN2kZOKAJV5yTAPBgNVHRMBAf8EBTAD"
    "AQH/MBYGA1UdEQQPMA2CC3Rlc3Nhcm8ubGFuMAoGCCqGSM49BAMCA0kAMEYCIQDDT32JRhshLJK7jrUo"
    "Poj3CrBZlXy6Ow/PAVeektCgXgIhAL6lujI73j9yGuDikAIr+43o37g7B8FIr7X9YaWM2+fK";
// A SHA-256 digest has 32 bytes, which base64 writes as 44 characters including one "=" at the
// end.
constexpr const char* kItsPin = "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=";

}  // namespace

TEST(KeyPin, IsTheDigestOfTheCertificatesPublicKey) {
    const auto der = decode_base64(kCertificateBase64);
    // Has to be ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(der);
    EXPECT_EQ(certificate_key_pin(*der), kItsPin);
    EXPECT_EQ(certificate_key_pin("not a certificate"), std::nullopt);
    // Half a certificate still starts like a real one, but its outer length runs past the data;
    // this must give nullopt rather than a pin.
    EXPECT_EQ(certificate_key_pin(der->substr(0, der->size() / 2)), std::nullopt);
}

// No problem is reported as nullopt. The prefix, the full digest length and the closing "=" are
// all required, and a trailing space is not trimmed away.
TEST(KeyPin, TakesOnlyAWholeSha256Digest) {
    EXPECT_EQ(key_pin_problem(kItsPin), std::nullopt);
    for (const char* bad :
         {"", "sha256/", "sha256/AAAA", "sha1/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=",
          "cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=",
          "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI",
          "sha256/cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI= "})
        EXPECT_TRUE(key_pin_problem(bad)) << bad;
    EXPECT_EQ(key_pin_digest(kItsPin), "cw45m6q784HmAAKMerAFRyU/nSzozr83AlQj+6BQ9rI=");
}
