/*
 * Tests the helpers behind the demo's virtual card, none of which needs a reader. They find the
 * port in the reader configuration, explain what is missing, turn a page's request into control
 * commands, and read counters from a status line. A request passes through demo_card_request
 * first, and only an accepted one reaches demo_card_script.
 */
#include <gtest/gtest.h>

#include "host/demo/demo_card.h"

using namespace tessaro::host;
using nlohmann::json;
using Action = DemoCardRequest::Action;

TEST(VpcdPort, ReadsTheChannelOfTheReaderConfiguration) {
    // The number may be hexadecimal or decimal: 0x8C7B is 8*4096 + 12*256 + 7*16 + 11 = 35963.
    // Without a CHANNELID line, with a word in place of the number, or with 99999, which is above
    // the highest port 65535, there is no port.
    const struct {
        const char* config;
        std::optional<int> port;
    } cases[] = {
        {"FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:0x8C7B\n"
         "LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID 0x8C7B\n",
         35963},
        {"CHANNELID   40123\n", 40123},
        {"# no channel\nFRIENDLYNAME \"Virtual PCD\"\n", std::nullopt},
        {"CHANNELID zwölf\n", std::nullopt},
        {"CHANNELID 99999\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vpcd_port_from_config(c.config), c.port) << c.config;
}

TEST(DemoCardProblem, SaysWhatIsMissingFirst) {
    // The first and the third condition both fail here, and the message names the first. A user is
    // thus led through the steps in order, and an empty text means all three are met.
    EXPECT_NE(demo_card_problem({false, true, false}).find("sudo apt install vsmartcard-vpcd"),
              std::string::npos);
    EXPECT_NE(demo_card_problem({true, false, false}).find("tessaro-virtual-card"),
              std::string::npos);
    EXPECT_NE(demo_card_problem({true, true, false}).find("nicht gestartet"), std::string::npos);
    EXPECT_EQ(demo_card_problem({true, true, true}), "");
}

// The script starts and ends with remove, so a card from an earlier request is gone before the
// number is set, and this one goes once it has been read.
TEST(DemoCardRequest, LaysAMembersCardForAMoment) {
    std::string why;
    const auto request =
        demo_card_request(json{{"action", "present"}, {"memberNumber", "2024-007"}}, why);
    ASSERT_TRUE(request) << why;
    EXPECT_EQ(
        demo_card_script(*request),
        (std::vector<std::string>{"remove", "number 2024-007", "place", "await-read", "remove"}));
}

TEST(DemoCardRequest, LaysABlankCardUntilItIsWritten) {
    std::string why;
    const auto blank = demo_card_request(json{{"action", "blank"}}, why);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->action, Action::blank);
    // The same frame as for a member's card, but it waits for a write instead of a read and sets
    // no number.
    EXPECT_EQ(demo_card_script(*blank),
              (std::vector<std::string>{"remove", "blank", "place", "await-write", "remove"}));
    const auto remove = demo_card_request(json{{"action", "remove"}}, why);
    ASSERT_TRUE(remove);
    EXPECT_EQ(demo_card_script(*remove), (std::vector<std::string>{"remove"}));
}

TEST(DemoCardRequest, RefusesWhatCouldReachTheControlLine) {
    // A member number goes onto the card's control line: no spaces, line breaks or commands.
    for (const auto& args :
         {json{{"action", "present"}, {"memberNumber", "1\nquit"}},
          json{{"action", "present"}, {"memberNumber", "1 2"}},
          json{{"action", "present"}, {"memberNumber", ""}},
          json{{"action", "present"}, {"memberNumber", 17}}, json{{"action", "present"}},
          json{{"action", "quit"}}, json{{"memberNumber", "1007"}}, json::array()}) {
        // Fresh for each case, so the message checked below must come from this very refusal.
        std::string why;
        EXPECT_FALSE(demo_card_request(args, why)) << args.dump();
        // Position 0 means the reason begins with the command's name, in the form the command
        // table uses for its own errors.
        EXPECT_EQ(why.rfind("Befehl demo_card:", 0), 0u) << why;
    }
}

// An empty optional is not the same as zero: "writes=0" gives 0, while a missing name, an empty
// value such as "writes= reads=3" or an error line gives nothing.
TEST(CardCount, ReadsTheCountsOfTheStatusLine) {
    const auto status =
        "ok present=1 connected=1 uid=045A1C228E6180 area=00000000 writes=4 reads=12";
    EXPECT_EQ(card_count(status, "writes"), 4);
    EXPECT_EQ(card_count(status, "reads"), 12);
    EXPECT_EQ(card_count("ok present=0 connected=0 uid=04 area=00 writes=0 reads=0", "writes"), 0);
    EXPECT_EQ(card_count("ok present=1 writes= reads=3", "writes"), std::nullopt);
    EXPECT_EQ(card_count("ok present=1 writes=4", "reads"), std::nullopt);
    EXPECT_EQ(card_count("error unknown command", "writes"), std::nullopt);
}
