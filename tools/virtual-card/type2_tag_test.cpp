/*
 * Checks the tag without a reader or sockets, feeding it commands as hex text and comparing its
 * answers as hex text, which relies on the two hex helpers tested at the end.
 */
#include "type2_tag.h"

#include <gtest/gtest.h>

namespace tessaro::virtual_card {
namespace {

TEST(Type2Tag, AnswersTheReaderPseudoCommands) {
    Type2Tag tag;
    tag.set_uid(*from_hex("04112233445566"));
    tag.set_area({'1', '0', '0', '7'});
    struct Case {
        const char* command;
        const char* response;
    };
    // The rows run in order on one tag: the read of page 5 returns the 41424344 that the row
    // before it wrote. Page 4 reads as 31303037, which is 1007, with twelve zero bytes behind it.
    for (const auto& c : std::vector<Case>{{"FFCA000000", "041122334455669000"},
                                           {"FFB0000410", "313030370000000000000000000000009000"},
                                           {"FFD600050441424344", "9000"},
                                           {"FFB0000504", "414243449000"},
                                           {"FFD600020400000000", "6986"},  // lock bytes stay
                                           {"FFD6002D0400000000", "6A82"},  // past the last page
                                           {"FFD6000503414243", "6700"},    // one page is 4 bytes
                                           {"FFB0002C10", "6A82"},
                                           {"00A4040000", "6E00"},
                                           {"FF00000000", "6D00"},
                                           {"FFCA", "6700"}}) {
        EXPECT_EQ(to_hex(tag.respond(*from_hex(c.command))), c.response) << c.command;
    }
    // two answered reads; the one past the end was refused
    EXPECT_EQ(tag.reads(), 2);
    // Of the four write commands only the first one to page 5 succeeded.
    EXPECT_EQ(tag.writes(), 1);
}

TEST(Type2Tag, RefusesTheChosenPageAndVanishesAfterTheChosenWrites) {
    Type2Tag tag;
    tag.refuse_page(6);
    // The refusal leaves the write counter alone, so the count of two below starts from zero.
    EXPECT_EQ(to_hex(tag.respond(*from_hex("FFD600060431323334"))), "6A82");
    tag.refuse_page(std::nullopt);
    tag.vanish_after(2);
    EXPECT_EQ(to_hex(tag.respond(*from_hex("FFD600040431323334"))), "9000");
    EXPECT_FALSE(tag.wants_to_vanish());
    EXPECT_EQ(to_hex(tag.respond(*from_hex("FFD600050431323334"))), "9000");
    EXPECT_TRUE(tag.wants_to_vanish());
    tag.vanish_after(std::nullopt);
    EXPECT_FALSE(tag.wants_to_vanish());
}

TEST(Hex, RoundTripsAndRejectsMalformedText) {
    EXPECT_EQ(to_hex(*from_hex("00ff7A")), "00FF7A");
    EXPECT_FALSE(from_hex("0"));
    EXPECT_FALSE(from_hex("zz"));
    // A sign gets past sscanf's %2x, so this case needs the separate digit check.
    EXPECT_FALSE(from_hex("+1"));
}

}  // namespace
}  // namespace tessaro::virtual_card
