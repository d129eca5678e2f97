/*
 * Checks that Base64 text decodes to the exact bytes, that malformed text gives no value, and that
 * decoding reverses encoding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/bridge/base64.h"

TEST(Base64, DecodesWhatTheBrowserEncodes) {
    struct Case {
        const char* text;
        // An empty string is a valid result for empty text; nullopt means refused.
        std::optional<std::string> bytes;
    };
    // Refused are unpadded text, padding before the end, blanks and the URL alphabet's - and _.
    // The explicit length 3 keeps the NUL bytes, the first of which would otherwise end the
    // string.
    const std::vector<Case> cases{
        {"", std::string()},
        {"TQ==", std::string("M")},
        {"TWE=", std::string("Ma")},
        {"TWFu", std::string("Man")},
        {"77u/TnIuO05hbWUK", std::string("\xef\xbb\xbfNr.;Name\n")},
        {"AP8A", std::string("\0\xff\0", 3)},
        {"TWF", std::nullopt},
        {"TW=u", std::nullopt},
        {"T===", std::nullopt},
        {"TQ==TWFu", std::nullopt},
        {"TW u", std::nullopt},
        {"TW-_", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tessaro::host::decode_base64(c.text), c.bytes) << c.text;
}

TEST(Base64, EncodesWhatItDecodes) {
    for (const std::string& bytes :
         {std::string(), std::string("M"), std::string("Ma"), std::string("Man"),
          std::string("\0\xff\0", 3), std::string("\xef\xbb\xbfNr.;Name\n")}) {
        const auto text = tessaro::host::encode_base64(bytes);
        EXPECT_EQ(text.size() % 4, 0u) << text;
        EXPECT_EQ(tessaro::host::decode_base64(text), bytes) << text;
    }
    EXPECT_EQ(tessaro::host::encode_base64("Man"), "TWFu");
}
