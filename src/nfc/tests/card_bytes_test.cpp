#include "nfc/card_bytes.h"

#include <gtest/gtest.h>

namespace tessaro::nfc {
namespace {

Bytes bytes_of(const std::string& text, Bytes tail = {0x90, 0x00}) {
    Bytes b(text.begin(), text.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(StatusWord, UsesTheLastTwoBytesAndFallsBackForShortResponses) {
    struct Case {
        Bytes response;
        const char* hex;
        bool ok;
    };
    for (const auto& c :
         std::vector<Case>{{{0x01, 0x02, 0x90, 0x00}, "9000", true},
                           {{0x90, 0x00}, "9000", true},
                           {{0x6A, 0x82}, "6A82", false},
                           {{0x04, 0x63, 0x00}, "6300", false},
                           {{0x90}, "9090", false},  // one byte serves as SW1 and SW2
                           {{0x00}, "0000", false},
                           {{}, "0000", false}}) {
        const StatusWord sw = status_word(c.response);
        EXPECT_EQ(sw.hex(), c.hex);
        EXPECT_EQ(sw.ok(), c.ok) << c.hex;
    }
}

TEST(UidText, IsUpperCaseHexWithoutStatusWord) {
    EXPECT_EQ(uid_text({0x04, 0xa1, 0x0b, 0xc3, 0xd4, 0xe5, 0xf6, 0x90, 0x00}), "04A10BC3D4E5F6");
    EXPECT_EQ(uid_text({0x90, 0x00}), "");
    EXPECT_EQ(uid_text({0x90}), "");
}

TEST(DecodeUtf8Lossy, ReplacesEachInvalidSequenceByOneReplacementCharacter) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c :
         std::vector<Case>{{"1007", "1007"},
                           {"M\xC3\xBCller", "Müller"},
                           {"1\xFF"
                            "2",
                            "1\uFFFD2"},
                           {"\xC0\xAF", "\uFFFD\uFFFD"},  // overlong form: two invalid bytes
                           {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
                           {"\xE2\x82"
                            "A",
                            "\uFFFDA"},  // truncated sequence is one maximal subpart
                           {"\xF0\x9F\x98\x80", "\U0001F600"},
                           {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
                           {"ab\xE2", "ab\uFFFD"}}) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
    }
}

TEST(MemberNumberText, TrimsNulsThenWhiteSpaceAndKeepsOtherControls) {
    struct Case {
        std::string area;
        std::string number;
    };
    for (const auto& c :
         std::vector<Case>{{std::string("1007\0\0\0\0\0\0\0\0\0\0\0\0", 16), "1007"},
                           {std::string("  1007 \0\0\0\0\0\0\0\0\0", 16), "1007"},
                           {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
                           {std::string("\xC2\xA0"
                                        "42\xE3\x80\x80\0\0",
                                        9),
                            "42"},  // no-break and ideographic space
                           {std::string("\t\n \0\0", 5), ""},
                           {std::string(16, '\0'), ""},
                           {std::string("1\x01"
                                        "2\0",
                                        4),
                            "1\x01"
                            "2"},
                           {std::string("7\0"
                                        "8\0",
                                        4),
                            std::string("7\0"
                                        "8",
                                        3)},  // only trailing NULs go
                           {"1\xFF"
                            "2",
                            "1\uFFFD2"}}) {
        EXPECT_EQ(member_number_text(bytes_of(c.area)), c.number);
    }
    EXPECT_EQ(member_number_text({0x90}), "");
    EXPECT_EQ(member_number_text({}), "");
}

TEST(MemberNumberArea, PadsWithZerosUpToSixteenBytes) {
    AreaImage expected{};
    expected[0] = '1', expected[1] = '0', expected[2] = '0', expected[3] = '7';
    EXPECT_EQ(member_number_area("1007"), expected);
    const AreaImage full = member_number_area("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(std::string(full.begin(), full.end()), "ABCDEFGHIJKLMNOP");
}

TEST(ReaderCommands, AreThePcscStorageCardPseudoApdus) {
    EXPECT_EQ(get_uid_command(), (Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}));
    EXPECT_EQ(read_area_command(), (Bytes{0xFF, 0xB0, 0x00, 0x04, 0x10}));
    const std::uint8_t data[4]{'1', '0', '0', '7'};
    EXPECT_EQ(write_page_command(6, data),
              (Bytes{0xFF, 0xD6, 0x00, 0x06, 0x04, '1', '0', '0', '7'}));
}

}  // namespace
}  // namespace tessaro::nfc
