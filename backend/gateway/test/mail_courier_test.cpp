/*
 * Checks how a letter is delivered, what the status file says afterwards, and how the courier
 * passes letters to a relay from its own thread. A letter is a struct plus its file in a temporary
 * directory; a fake relay stands where a mail server would be, and the tests compare its answer
 * with the files left on disk and the JSON log. The fake's mutex and condition variable let a test
 * wait for the courier's thread or hold it inside a send. A running courier sits in an inner
 * block, so the results are read only after its destruction.
 */
#include "mail_courier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "mail_status.h"

namespace tessaro::gateway {
namespace {

namespace fs = std::filesystem;

// Ties a directory to a scope: the destructor removes it with whatever is still inside. The tests
// declare it first, so it is destroyed last, after the objects that use its path.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X in this buffer to form a unique name, so the pattern has to
        // be a modifiable string.
        std::string pattern = (fs::temp_directory_path() / "courier.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A relay that accepts or refuses with a fixed reason, or breaks down altogether.
struct FakeRelay : MailSender {
    std::optional<std::string> refusal;
    bool throws = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> received;  // recipients, in order
    bool hold = false;                  // keeps the courier inside send() until released

    // The recipient is recorded and announced before the hold, so wait_for can return while this
    // call is still blocked. Waiting gives up the mutex, which lets release take it. A throw takes
    // precedence over a refusal, and an empty refusal means the letter was accepted.
    std::optional<std::string> send(const std::string& to, const std::string&,
                                    const std::string&) override {
        std::unique_lock lock(mutex);
        received.push_back(to);
        changed.notify_all();
        changed.wait(lock, [this] { return !hold; });
        if (throws) throw std::runtime_error("relay library failed");
        return refusal;
    }
    // Counts calls that have entered send, not calls that have returned. The ten seconds keep a
    // stuck courier from hanging the run; on a timeout the ASSERT leaves only this helper, and the
    // calling test carries on.
    void wait_for(size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return received.size() >= count; }));
    }
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

Letter letter_in(const TempDir& dir, const std::string& to) {
    Letter l{"confirmation", to, "Bitte bestätige deine E-Mail-Adresse",
             "Link: http://127.0.0.1/auth/v1/verify?token=GEHEIM-TOKEN", ""};
    // Named as the outbox names its files: by time and kind, never by recipient.
    static int written = 0;
    // The time in the name is fixed, so the counter alone keeps two letters in one directory
    // apart.
    l.file = dir.path() + "/20261217T134000Z-confirmation-" + std::to_string(++written) + ".txt";
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // courier can see the letter.
    std::ofstream(l.file) << "An: " << to << "\n\n" << l.body << "\n";
    return l;
}

// A missing file or incomplete JSON makes parse throw, which fails the calling test.
nlohmann::json status_in(const TempDir& dir) {
    std::ifstream in(dir.path() + "/mail-status.json");
    return nlohmann::json::parse(in);
}

// The fields refusal and throws set up the relay; sent and reason are what must come of it. For a
// relay that throws, reason is a general text, not the exception's own message.
struct DeliveryCase {
    const char* name;
    std::optional<std::string> refusal;
    bool throws;
    bool sent;
    std::string reason;
};

class Delivery : public testing::TestWithParam<DeliveryCase> {};

TEST_P(Delivery, SentLettersLeaveTheOutboxOthersStayAndTheStatusSaysWhy) {
    const auto& c = GetParam();
    TempDir dir;
    FakeRelay relay;
    relay.refusal = c.refusal;
    relay.throws = c.throws;
    std::ostringstream log;
    const Letter letter = letter_in(dir, "anna@verein.example");

    EXPECT_EQ(deliver_letter(letter, relay, dir.path() + "/mail-status.json", log), c.sent);

    EXPECT_EQ(fs::exists(letter.file), !c.sent) << "nothing lost: an unsent letter stays";
    const auto status = status_in(dir);
    EXPECT_EQ(status["ok"], c.sent);
    EXPECT_TRUE(std::regex_match(status["at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << status.dump();
    EXPECT_EQ(status.contains("message"), !c.sent);
    if (!c.sent) {
        EXPECT_EQ(status["message"], c.reason);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/mail-status.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    size_t entries = 0;
    // After a sent letter only the status file remains, which makes 1; an unsent letter adds its
    // own file, which makes 2. Any other leftover would raise the count.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, c.sent ? 1u : 2u) << "no temporary status file left behind";

    // Parsing the whole log as one value also shows that a delivery logs a single event, since a
    // second object after the first would make parse throw.
    const auto event = nlohmann::json::parse(log.str());
    EXPECT_EQ(event["event"], c.sent ? "mail_sent" : "mail_not_sent");
    EXPECT_EQ(event["kind"], "confirmation");
    EXPECT_EQ(event["domain"], "verein.example");
    if (!c.sent) {
        EXPECT_EQ(event["file"], letter.file);
    }
    EXPECT_EQ(log.str().find("anna@"), std::string::npos) << "the domain only";
    EXPECT_EQ(log.str().find("GEHEIM"), std::string::npos) << "never the link";
}

INSTANTIATE_TEST_SUITE_P(
    MailCourier, Delivery,
    testing::Values(
        DeliveryCase{"accepted", std::nullopt, false, true, ""},
        DeliveryCase{"refused",
                     "Anmeldung beim Mail-Server abgelehnt (falscher Benutzer oder falsches "
                     "Passwort).",
                     false, false,
                     "Anmeldung beim Mail-Server abgelehnt (falscher Benutzer oder falsches "
                     "Passwort)."},
        DeliveryCase{"sender_breaks", std::nullopt, true, false,
                     "Die Nachricht konnte nicht an den Mail-Server übergeben werden."}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(MailCourier, StatusTellsTheLatestOutcome) {
    TempDir dir;
    const std::string path = dir.path() + "/mail-status.json";
    const auto at = std::chrono::system_clock::from_time_t(1797514800);
    ASSERT_TRUE(write_mail_status(path, at, std::string("Mail-Server nicht erreichbar.")));
    EXPECT_EQ(status_in(dir),
              nlohmann::json::parse(R"({"ok":false,"at":"2026-12-17T13:40:00Z",)"
                                    R"("message":"Mail-Server nicht erreichbar."})"));
    // A success must drop the message of the failure before it, so the new status replaces the old
    // one instead of being merged into it.
    ASSERT_TRUE(write_mail_status(path, at + std::chrono::seconds(5), std::nullopt));
    EXPECT_EQ(status_in(dir), nlohmann::json::parse(R"({"ok":true,"at":"2026-12-17T13:40:05Z"})"));
    EXPECT_FALSE(write_mail_status(dir.path() + "/missing/mail-status.json", at, std::nullopt));
}

TEST(MailCourier, SendsOnItsOwnThreadInOrder) {
    TempDir dir;
    FakeRelay relay;
    std::ostringstream log;
    const Letter first = letter_in(dir, "a@verein.example");
    const Letter second = letter_in(dir, "b@verein.example");
    {
        MailCourier courier(relay, dir.path() + "/mail-status.json", log);
        courier.hand_over(first);
        courier.hand_over(second);
        // The second letter has only reached the relay at this point; its file may still exist
        // until the end of the block has destroyed the courier.
        relay.wait_for(2);
    }
    EXPECT_EQ(relay.received, (std::vector<std::string>{"a@verein.example", "b@verein.example"}));
    EXPECT_FALSE(fs::exists(first.file));
    EXPECT_FALSE(fs::exists(second.file));
}

// Whatever the courier cannot take or finish stays in the outbox and is named in the log.
TEST(MailCourier, ALetterItCannotTakeStaysInTheOutbox) {
    TempDir dir;
    FakeRelay relay;
    relay.hold = true;
    std::ostringstream log;
    const std::vector<Letter> letters = {letter_in(dir, "a@verein.example"),
                                         letter_in(dir, "b@verein.example"),
                                         letter_in(dir, "c@verein.example")};
    {
        // The last argument allows one waiting letter. With the relay held, hand_over must return
        // while the first send is still blocked, or release would never be reached.
        MailCourier courier(relay, dir.path() + "/mail-status.json", log, 1);
        courier.hand_over(letters[0]);
        // Without this wait the first letter could still fill the only waiting place, and the
        // second would be turned away in place of the third.
        relay.wait_for(1);              // the first is at the relay
        courier.hand_over(letters[1]);  // the second waits
        courier.hand_over(letters[2]);  // no room for the third
        relay.release();
    }
    const std::string text = log.str();
    EXPECT_NE(text.find(R"("why":"too_many_waiting")"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(letters[2].file));
    EXPECT_FALSE(fs::exists(letters[0].file));
    // The second letter may be sent or may still be waiting when the courier closes, so neither
    // outcome is demanded, only that exactly one of the two signs is present.
    for (const auto& l : letters) {
        const bool sent = !fs::exists(l.file);
        const bool named = text.find(l.file) != std::string::npos;
        EXPECT_NE(sent, named) << l.to << " is either sent or named as left in the outbox";
    }
}

}  // namespace
}  // namespace tessaro::gateway
