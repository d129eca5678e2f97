#include <gtest/gtest.h>

#include <vector>

#include "host/browser_port.h"
#include "host/loopback_guard.h"
#include "scratch_folder.h"

using namespace tessaro;

namespace {
constexpr unsigned short kPort = 47615;
constexpr const char* kToken = "3f9a6c1d8e2b47a0c5d9e1f2a3b4c5d6";
}  // namespace

TEST(LoopbackGuard, AdmitsOnlyTheAppWindowToTheBridge) {
    struct Case {
        std::string target;
        std::string host;
        std::optional<std::string> origin;
        const char* refusal;  // "" when admitted
    };
    const std::string good = "/bridge?token=" + std::string(kToken);
    const std::vector<Case> cases{
        {good, "127.0.0.1:47615", "http://127.0.0.1:47615", ""},
        {good, "localhost:47615", "http://localhost:47615", ""},
        {good, "LOCALHOST:47615", "http://127.0.0.1:47615", ""},
        {"/bridge", "127.0.0.1:47615", "http://127.0.0.1:47615", "Schlüssel fehlt oder falsch"},
        {"/bridge?token=", "127.0.0.1:47615", "http://127.0.0.1:47615",
         "Schlüssel fehlt oder falsch"},
        {"/bridge?token=0000c1d8e2b47a0c5d9e1f2a3b4c5d6", "127.0.0.1:47615",
         "http://127.0.0.1:47615", "Schlüssel fehlt oder falsch"},
        {good + "x", "127.0.0.1:47615", "http://127.0.0.1:47615", "Schlüssel fehlt oder falsch"},
        {"/bridge?x=1&token=" + std::string(kToken), "127.0.0.1:47615", "http://127.0.0.1:47615",
         ""},
        {good, "evil.example:47615", "http://127.0.0.1:47615", "fremder Host"},
        {good, "127.0.0.1.evil.example:47615", "http://127.0.0.1:47615", "fremder Host"},
        {good, "127.0.0.1:47616", "http://127.0.0.1:47615", "fremder Host"},
        {good, "127.0.0.1", "http://127.0.0.1:47615", "fremder Host"},
        {good, "", "http://127.0.0.1:47615", "fremder Host"},
        {good, "127.0.0.1:47615", std::nullopt, "fremde Herkunft"},
        {good, "127.0.0.1:47615", "null", "fremde Herkunft"},
        {good, "127.0.0.1:47615", "https://evil.example", "fremde Herkunft"},
        {good, "127.0.0.1:47615", "http://127.0.0.1:8080", "fremde Herkunft"},
        {good, "127.0.0.1:47615", "https://127.0.0.1:47615", "fremde Herkunft"},
        {good, "127.0.0.1:47615", "http://127.0.0.1:47615.evil.example", "fremde Herkunft"},
        {"/other?token=" + std::string(kToken), "127.0.0.1:47615", "http://127.0.0.1:47615",
         "unbekannter Pfad"},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> origin;
        if (c.origin) origin = *c.origin;
        const auto refusal = host::bridge_refusal({c.target, c.host, origin}, kToken, kPort);
        EXPECT_EQ(refusal.value_or(""), c.refusal)
            << c.target << " " << c.host << " " << c.origin.value_or("(none)");
    }
}

TEST(LoopbackGuard, AdmitsEveryWindowWithItsOwnToken) {
    const std::vector<std::string> tokens{kToken, "0123456789abcdef0123456789abcdef"};
    struct Case {
        std::vector<std::string> tokens;
        std::string given;
        bool admitted;
    };
    const std::vector<Case> cases{
        {tokens, kToken, true},
        {tokens, "0123456789abcdef0123456789abcdef", true},
        {tokens, "0123456789abcdef0123456789abcdee", false},
        {tokens, "", false},
        {{}, kToken, false},
        {{""}, "", false},
    };
    for (const auto& c : cases) {
        const auto target = "/bridge?token=" + c.given;
        const auto refusal = host::bridge_refusal(
            {target, "127.0.0.1:47615", std::string_view("http://127.0.0.1:47615")}, c.tokens,
            kPort);
        EXPECT_EQ(!refusal, c.admitted) << c.given << " among " << c.tokens.size();
    }
}

TEST(LoopbackGuard, ServesUiFilesOnlyForReadingUnderItsOwnName) {
    struct Case {
        const char* method;
        const char* host;
        host::UiRequestVerdict verdict;
    };
    using V = host::UiRequestVerdict;
    const std::vector<Case> cases{
        {"GET", "127.0.0.1:47615", V::serve},
        {"HEAD", "localhost:47615", V::serve},
        {"POST", "127.0.0.1:47615", V::wrong_method},
        {"PUT", "127.0.0.1:47615", V::wrong_method},
        {"OPTIONS", "127.0.0.1:47615", V::wrong_method},
        {"GET", "attacker.example:47615", V::wrong_host},
        {"GET", "0.0.0.0:47615", V::wrong_host},
        {"GET", "[::1]:47615", V::wrong_host},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::judge_ui_request(c.method, c.host, kPort), c.verdict)
            << c.method << " " << c.host;
}

TEST(LoopbackGuard, OpensAWindowOnlyForAnotherStartOfTheProgram) {
    struct Case {
        const char* method;
        const char* target;
        const char* host;
        std::optional<std::string_view> origin;
        bool header;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"POST", "/open-window", "127.0.0.1:47615", std::nullopt, true, true},
        {"POST", "/open-window", "127.0.0.1:47615", std::nullopt, false, false},
        {"POST", "/open-window", "127.0.0.1:47615", "https://evil.example", true, false},
        {"POST", "/open-window", "127.0.0.1:47615", "http://127.0.0.1:47615", true, false},
        {"GET", "/open-window", "127.0.0.1:47615", std::nullopt, true, false},
        {"POST", "/open-window", "evil.example:47615", std::nullopt, true, false},
        {"POST", "/open-window?x", "127.0.0.1:47615", std::nullopt, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            host::is_open_window_request(c.method, c.target, c.host, c.origin, c.header, kPort),
            c.accepted)
            << c.method << " " << c.target << " " << c.host;
}

TEST(LoopbackGuard, PutsTheTokenOnlyInTheFragment) {
    EXPECT_EQ(host::app_address(kPort, "abc"), "http://127.0.0.1:47615/#token=abc");
    EXPECT_TRUE(host::same_token("abc", "abc"));
    EXPECT_FALSE(host::same_token("", ""));
    EXPECT_FALSE(host::same_token("abd", "abc"));
    EXPECT_FALSE(host::same_token("ab", "abc"));
}

TEST(BrowserPort, KeepsTheRememberedPortThenTriesTheDefaultAndItsNeighbours) {
    EXPECT_EQ(host::browser_port_candidates(std::nullopt, 47615),
              (std::vector<unsigned short>{47615, 47616, 47617, 47618, 47619, 47620, 47621, 47622,
                                           47623, 47624}));
    const auto remembered = host::browser_port_candidates(47618, 47615);
    EXPECT_EQ(remembered.front(), 47618);
    EXPECT_EQ(remembered.size(), 10u) << "the remembered port is not tried twice";
    const auto far = host::browser_port_candidates(50000, 47615);
    EXPECT_EQ(far.front(), 50000);
    EXPECT_EQ(far.size(), 11u);
    EXPECT_EQ(host::browser_port_candidates(std::nullopt, 65530).back(), 65535);
}

TEST(BrowserPort, NamesTheOriginsTheBackendMustAnswer) {
    EXPECT_EQ(host::browser_origins({47615, 47616}),
              "http://127.0.0.1:47615,http://localhost:47615,http://127.0.0.1:47616,"
              "http://localhost:47616");
    EXPECT_EQ(host::browser_origins({}), "");
}

TEST(BrowserPort, ReadsOnlyAPlainUserPort) {
    struct Case {
        const char* text;
        std::optional<unsigned short> port;
    };
    const std::vector<Case> cases{
        {"47615\n", 47615},       {"1024", 1024},           {"65535", 65535},
        {"", std::nullopt},       {"80", std::nullopt},     {"65536", std::nullopt},
        {"-1", std::nullopt},     {"47615x", std::nullopt}, {"4761500", std::nullopt},
        {" 47615", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::parse_port(c.text), c.port) << c.text;
}

TEST(BrowserPort, RemembersThePortInTheDataFolder) {
    const auto dir = scratch_folder("tessaro-port");
    std::filesystem::remove_all(dir);
    const auto file = host::browser_port_file(dir);
    EXPECT_EQ(host::read_browser_port(file), std::nullopt);
    host::write_browser_port(file, 47617);
    EXPECT_EQ(host::read_browser_port(file), 47617);
    std::filesystem::remove_all(dir);
}
