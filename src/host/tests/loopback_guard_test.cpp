/*
 * Covers the rules of the local web server behind the app window in a browser. Requests are judged
 * by host, origin, path and token before they reach the bridge, and by method and host before UI
 * files are served. Another start of the program may ask for a window with a signed claim, which
 * is good for a short time and one use. The rest deals with picking and remembering the port and
 * with expiring unused window tokens. The functions that depend on time take now as an argument,
 * so their limits can be tested exactly.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/browser_window/browser_port.h"
#include "host/browser_window/loopback_guard.h"
#include "scratch_folder.h"

using namespace tessaro;

namespace {
// The hosts and origins in the tables below spell this port out, so changing it here means
// changing them too.
constexpr unsigned short kPort = 47615;
constexpr const char* kToken = "3f9a6c1d8e2b47a0c5d9e1f2a3b4c5d6";
}  // namespace

// Each refused row departs from an admitted request, and the expected text shows which check
// caught it. Host and origin must match in full, port included: "127.0.0.1.evil.example" starts
// correctly and is still foreign. The host may be written in any case, and the token may follow
// other query parameters.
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
        // The table owns its origins as strings, while the guard takes a view, so the optional is
        // converted by hand. An absent origin has to stay absent, since it is a case of its own.
        std::optional<std::string_view> origin;
        if (c.origin) origin = *c.origin;
        const auto refusal = host::bridge_refusal({c.target, c.host, origin}, kToken, kPort);
        EXPECT_EQ(refusal.value_or(""), c.refusal)
            << c.target << " " << c.host << " " << c.origin.value_or("(none)");
    }
}

// Here the guard gets a list, and one matching token is enough to be admitted. The near miss
// differs from the second token in its last character alone, and an empty list admits nobody.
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

// Browsers send an Origin with a POST, so a request that has one comes from a page and is refused,
// even with the app's own origin. The target must match exactly; a query after it is enough to
// fail.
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
    // Browsers do not send the part after "#" to a server, so the token stays out of the request
    // for the page.
    EXPECT_EQ(host::app_address(kPort, "abc"), "http://127.0.0.1:47615/#token=abc");
    EXPECT_TRUE(host::same_token("abc", "abc"));
    EXPECT_FALSE(host::same_token("", ""));
    EXPECT_FALSE(host::same_token("abd", "abc"));
    // A correct beginning is not enough; the lengths must agree as well.
    EXPECT_FALSE(host::same_token("ab", "abc"));
}

// Ten ports are tried from the default upwards, 47615 to 47624, and a remembered port goes to the
// front.
TEST(BrowserPort, KeepsTheRememberedPortThenTriesTheDefaultAndItsNeighbours) {
    EXPECT_EQ(host::browser_port_candidates(std::nullopt, 47615),
              (std::vector<unsigned short>{47615, 47616, 47617, 47618, 47619, 47620, 47621, 47622,
                                           47623, 47624}));
    // 47618 is already among the ten, so it moves to the front and the count stays 10. 50000 below
    // lies outside them and makes it 11.
    const auto remembered = host::browser_port_candidates(47618, 47615);
    EXPECT_EQ(remembered.front(), 47618);
    EXPECT_EQ(remembered.size(), 10u) << "the remembered port is not tried twice";
    const auto far = host::browser_port_candidates(50000, 47615);
    EXPECT_EQ(far.front(), 50000);
    EXPECT_EQ(far.size(), 11u);
    // From 65530 the list stops at the highest port instead of wrapping round to 0.
    EXPECT_EQ(host::browser_port_candidates(std::nullopt, 65530).back(), 65535);
}

TEST(BrowserPort, NamesTheOriginsTheBackendMustAnswer) {
    EXPECT_EQ(host::browser_origins({47615, 47616}),
              "http://127.0.0.1:47615,http://localhost:47615,http://127.0.0.1:47616,"
              "http://localhost:47616");
    EXPECT_EQ(host::browser_origins({}), "");
}

// Accepts 1024 to 65535 and tolerates a newline at the end, as a text file may have one. Leading
// spaces, signs and trailing letters are refused rather than skipped.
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
    // The folder is deleted first, so reading starts from nothing and writing must cope without
    // it.
    std::filesystem::remove_all(dir);
    const auto file = host::browser_port_file(dir);
    EXPECT_EQ(host::read_browser_port(file), std::nullopt);
    host::write_browser_port(file, 47617);
    EXPECT_EQ(host::read_browser_port(file), 47617);
    std::filesystem::remove_all(dir);
}

TEST(WindowTokens, UnusedOnesExpireWhileThoseOfConnectedPagesLast) {
    using namespace std::chrono_literals;
    // One fixed now serves all rows; a second look at the clock would shift the row that sits
    // exactly on the limit.
    const auto now = std::chrono::steady_clock::now();
    // A token that no page has used dies the moment its age reaches kUnusedTokenLife, while one
    // second earlier it is still good. Once kept is set, age no longer counts, as the 10-hour row
    // shows.
    const struct {
        const char* name;
        std::chrono::steady_clock::duration age;
        bool kept;
        bool live;
    } cases[] = {
        {"fresh, no page yet", 10s, false, true},
        {"just before its time", host::kUnusedTokenLife - 1s, false, true},
        {"no page came in time", host::kUnusedTokenLife, false, false},
        {"its page connected long ago", 10h, true, true},
    };
    std::vector<host::WindowToken> tokens;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const host::WindowToken token{c.name, now - c.age, c.kept};
        EXPECT_EQ(host::token_is_live(token, now), c.live) << c.name;
        tokens.push_back(token);
        if (c.live) expected.emplace_back(c.name);
    }
    // live_tokens returns the token texts in their original order, here the first, second and
    // fourth.
    EXPECT_EQ(host::live_tokens(tokens, now), expected);
}

namespace {
constexpr long long kNow = 1'760'000'000;
constexpr const char* kNonce = "0123456789abcdef0123456789abcdef";
// Just has the shape of a proof, 64 lower-case characters; nothing is signed here, because the
// checks below are told which proof to expect.
const std::string kProof(64, 'a');
}  // namespace

// The header holds time, nonce and proof joined by dots, and parsing must give back what was put
// in. Lengths are exact: a nonce of 31 characters or a proof of 65 fails, as do upper-case
// letters, a negative time and a fourth part.
TEST(OpenWindowClaim, TravelsAsOneHeaderAndRefusesAnythingElse) {
    const host::OpenWindowClaim claim{kNow, kNonce, kProof};
    const auto header = host::open_window_header(claim);
    const auto parsed = host::parse_open_window_header(header);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->issued_at, kNow);
    EXPECT_EQ(parsed->nonce, kNonce);
    EXPECT_EQ(parsed->proof, kProof);

    const std::string nonce = kNonce;
    for (const auto& bad :
         {std::string("1"), std::string(""), "x." + nonce + "." + kProof,
          "-1." + nonce + "." + kProof, "1." + nonce + "." + kProof + "a",
          "1." + nonce.substr(1) + "." + kProof, "1." + nonce + "." + std::string(64, 'A'),
          "1." + nonce + "." + kProof + ".x", "1.." + kProof})
        EXPECT_FALSE(host::parse_open_window_header(bad)) << bad;
}

// Port, time and nonce are changed one at a time, and each change must alter the text. If one were
// left out, a signature could be reused with another value in its place.
TEST(OpenWindowClaim, BindsTheSignedTextToPortTimeAndNonce) {
    const auto text = host::open_window_claim_text(kPort, kNow, kNonce);
    EXPECT_NE(text, host::open_window_claim_text(kPort + 1, kNow, kNonce));
    EXPECT_NE(text, host::open_window_claim_text(kPort, kNow + 1, kNonce));
    EXPECT_NE(text, host::open_window_claim_text(kPort, kNow, std::string(32, '0')));
    // The host's signed answer never serves as a caller's claim, nor one port's for another.
    EXPECT_NE(host::open_window_answer_text(kPort, kNonce), text);
    EXPECT_NE(host::open_window_answer_text(kPort, kNonce),
              host::open_window_answer_text(kPort + 1, kNonce));
}

TEST(OpenWindowClaim, AdmitsOnlyAFreshRightlySignedClaimOnce) {
    // The life is added to and taken from the issue times directly, so both must count in the same
    // unit.
    const auto life = host::kOpenWindowClaimLife.count();
    // Maps nonces already used to a time. The map is const, so the check cannot add an admitted
    // nonce to it.
    const std::map<std::string, long long> seen{{std::string(32, 'f'), kNow - 5}};
    // A claim aged exactly life still passes and one unit more is too old; a time more than life
    // ahead is refused in the same way. The replayed row is fresh and rightly signed, so the known
    // nonce alone brings it down.
    const struct {
        const char* name;
        long long issued_at;
        std::string nonce;
        std::string expected_proof;
        std::optional<std::string> refusal;
    } cases[] = {
        {"fresh and rightly signed", kNow - 2, kNonce, kProof, std::nullopt},
        {"at the edge of its life", kNow - life, kNonce, kProof, std::nullopt},
        {"signed with another secret", kNow, kNonce, std::string(64, 'b'),
         "Nachweis fehlt oder falsch"},
        {"host without a secret", kNow, kNonce, "", "Nachweis fehlt oder falsch"},
        {"too old", kNow - life - 1, kNonce, kProof, "Anfrage abgelaufen"},
        {"from the future", kNow + life + 1, kNonce, kProof, "Anfrage abgelaufen"},
        {"replayed", kNow, std::string(32, 'f'), kProof, "Anfrage schon einmal gestellt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            host::open_window_refusal({c.issued_at, c.nonce, kProof}, c.expected_proof, kNow, seen),
            c.refusal)
            << c.name;
}

// A claim aged exactly life is still admitted, so its nonce must stay on record; forgetting it
// would let the same claim in a second time. The entry beyond twice the life can go, because its
// claim would fail by age anyway.
TEST(OpenWindowClaim, ForgetsNoncesOnlyOnceTheirClaimsWouldBeRefusedByAge) {
    const auto life = host::kOpenWindowClaimLife.count();
    std::map<std::string, long long> seen{{"recent", kNow - life},
                                          {"from the future", kNow + life},
                                          {"long gone", kNow - 2 * life - 1}};
    host::forget_old_claims(seen, kNow);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen.count("long gone"));
}

// A secret is exactly 64 lower-case characters, with a newline allowed behind it. 63 or 65
// characters give nullopt, never a shortened or padded secret.
TEST(BrowserPort, ReadsOnlyAWholeSecret) {
    const std::string secret(64, 'c');
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {secret, secret},
        {secret + "\n", secret},
        {secret.substr(1), std::nullopt},
        {secret + "c", std::nullopt},
        {std::string(64, 'C'), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(host::parse_browser_secret(text), expected) << text;
    // A file that does not exist counts as no secret and raises no error.
    EXPECT_EQ(host::read_browser_secret(scratch_folder("tessaro-secret") / "fehlt"), std::nullopt);
}

// The first argument is the usual port that was taken, the second the one in use now; swapping
// them would still compile.
TEST(BrowserPort, TellsWhichPortWasTakenAndWhichIsUsedNow) {
    EXPECT_EQ(host::port_taken_notice(47615, 47616),
              "Der gewohnte Port 47615 des Programmfensters ist von einem anderen Programm "
              "belegt. Tessaro nutzt jetzt Port 47616; falls du hier nicht angemeldet bist, melde "
              "dich bitte neu an.");
}
