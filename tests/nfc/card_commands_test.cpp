// Catalogue of the card commands against the real resource manager: one
// scenario per test, named after the command and the situation.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include "control_client.h"
#include "host/bridge/command_table.h"
#include "nfc/pcsc_factory.h"

namespace tessaro {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// This name is also part of the expected nfc_check_reader message, so it has to match the name
// under which the virtual reader is registered.
constexpr const char* kReader = "Virtual PCD 00 00";
// Equals the UID a Type2Tag starts with. SetUp() does not reset the UID, so the card process must
// not have been given another one.
constexpr const char* kUid = "045A1C228E6180";

std::string control_path() {
    const char* path = std::getenv("TESSARO_VIRTUAL_CARD_CONTROL");
    return path ? path : "";
}

// Returns void because the ASSERT macros need that; a failed one leaves this function only, not
// the test that called it.
void card(const std::string& command) {
    const std::string reply = virtual_card::send_control(control_path(), command);
    ASSERT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
}

std::string card_status() { return virtual_card::send_control(control_path(), "status"); }

// Waits until the resource manager sees the card lie on (or leave) the first reader.
bool reader_sees_card(bool present, std::chrono::milliseconds limit = 5s) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = kReader;
    // UNAWARE makes the first call answer at once with the current state, so a card that already
    // lies there is seen without waiting for a change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    bool seen = false;
    for (auto end = std::chrono::steady_clock::now() + limit;
         !seen && std::chrono::steady_clock::now() < end;) {
        // Waits at most 200 ms for a change; a timeout is not SCARD_S_SUCCESS, so the loop checks
        // the deadline and asks again.
        if (SCardGetStatusChange(context, 200, &state, 1) == SCARD_S_SUCCESS) {
            seen = ((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present;
            state.dwCurrentState = state.dwEventState;
        }
    }
    SCardReleaseContext(context);
    return seen;
}

// Collects emitted events as lines of name, space and JSON. The emitter may run on another thread
// than the test, so mutex_ guards received_ and arrived_ wakes wait_for().
class Events {
public:
    host::EventEmitter emitter() {
        return [this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lock(mutex_);
            received_.push_back(name + " " + payload.dump());
            arrived_.notify_all();
        };
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        // The predicate looks at the total, so events that came in before the wait count too.
        return arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
    }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> received_;
};

class CardCommands : public ::testing::Test {
protected:
    // The virtual card is a separate process that keeps its settings from test to test, so the
    // refused page and the vanish count are cleared before 1007 is stored and the card laid down.
    void SetUp() override {
        ASSERT_FALSE(control_path().empty())
            << "TESSARO_VIRTUAL_CARD_CONTROL names the virtual card's control socket";
        card("refuse-page none");
        card("vanish-after none");
        card("number 1007");
        card("place");
        // The ok to place only says that the card is meant to lie there; its connection follows
        // later, so this waits until the resource manager reports it.
        ASSERT_TRUE(reader_sees_card(true));
    }
    void TearDown() override { commands.call("stop_nfc_listener", Json::object()); }

    // For commands that must be accepted. A card failure is still an accepted call, with success
    // false in its answer.
    Json call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        const host::CommandOutcome outcome = commands.call(name, args);
        EXPECT_TRUE(outcome.accepted) << outcome.error;
        return outcome.answer;
    }
    // The page's card result: what it says, the failure's kind, what was read, what was written.
    static Json record(bool success, const std::string& message, const char* failure,
                       const char* member_number, const char* chip_uid) {
        // A missing value becomes JSON null with its key kept. Json is the ordered kind, so the
        // dump() comparisons also check the order of the keys.
        const auto text_or_null = [](const char* v) { return v ? Json(v) : Json(nullptr); };
        Json j;
        j["success"] = success;
        j["message"] = message;
        j["failure"] = text_or_null(failure);
        j["memberNumber"] = text_or_null(member_number);
        j["chipUid"] = text_or_null(chip_uid);
        return j;
    }
    static Json read(const char* number) { return record(true, number, nullptr, number, nullptr); }
    static Json failed(const char* failure, const std::string& message,
                       const char* chip_uid = nullptr) {
        return record(false, message, failure, nullptr, chip_uid);
    }

    // The order matters: commands is built from the members above it, and destruction runs in
    // reverse, so events outlives whatever holds its emitter.
    Events events;
    std::unique_ptr<nfc::CardService> service = nfc::make_pcsc_card_service();
    std::unique_ptr<nfc::NfcListenerState> listener = nfc::make_pcsc_listener();
    host::CommandTable commands{*service, *listener, events.emitter()};
};

TEST_F(CardCommands, CheckReaderNamesTheVirtualReader) {
    EXPECT_EQ(
        call("nfc_check_reader").dump(),
        record(true, std::string("Kartenleser gefunden: ") + kReader, nullptr, nullptr, nullptr)
            .dump());
}

TEST_F(CardCommands, WriteThenScanReadsTheNumberBack) {
    // SetUp() has already stored 1007, so without this the scans would pass even if nothing were
    // written.
    card("blank");
    EXPECT_EQ(call("nfc_write", {{"memberNumber", "1007"}}).dump(),
              record(true, std::string("Karte erfolgreich beschrieben. UID ") + kUid, nullptr,
                     nullptr, kUid)
                  .dump());
    // 1007 is 31 30 30 37 in ASCII, followed by twelve zero bytes up to the end of page 7.
    EXPECT_NE(card_status().find("area=31303037000000000000000000000000"), std::string::npos);
    EXPECT_EQ(call("nfc_scan").dump(), read("1007").dump());
    EXPECT_EQ(call("nfc_scan_once").dump(), read("1007").dump());
}

TEST_F(CardCommands, WriteOfSixteenUtf8BytesReadsBackUnchanged) {
    const std::string number = "ÄÖÜ-2024-X123";  // 13 characters, 16 bytes
    EXPECT_TRUE(call("nfc_write", {{"memberNumber", number}})["success"].get<bool>());
    // Sixteen bytes fill pages 4 to 7, so no zero byte marks the end of the number.
    EXPECT_EQ(call("nfc_scan")["memberNumber"], number);
}

TEST_F(CardCommands, WriteOntoACardThatVanishesAfterPageFiveFailsOnPageSixWithTheUid) {
    // Pages 4 and 5 are the two counted writes; the card answers the second and then leaves, so
    // page 6 is the first to fail.
    card("vanish-after 2");
    EXPECT_EQ(
        call("nfc_write", {{"memberNumber", "2002-NEU-2002"}}).dump(),
        failed(
            "card_lost",
            "Schreibfehler auf Seite 6: Karte wurde entfernt oder Verbindung wurde zurückgesetzt",
            kUid)
            .dump());
    // Pages 4 and 5 keep the new bytes, pages 6 and 7 the old ones.
    EXPECT_NE(card_status().find("area=323030322D4E45550000000000000000"), std::string::npos)
        << card_status();
}

TEST_F(CardCommands, WriteOntoARefusedPageStopsWithTheStatusWord) {
    card("refuse-page 4");
    EXPECT_EQ(call("nfc_write", {{"memberNumber", "1007"}}).dump(),
              failed("card_refused", "Schreiben auf Seite 4 fehlgeschlagen. SW=6A82", kUid).dump());
}

TEST_F(CardCommands, ScanOfABlankCardSaysItIsEmpty) {
    card("blank");
    EXPECT_EQ(call("nfc_scan").dump(),
              failed("empty_card", "Karte ist leer oder nicht beschrieben.").dump());
    EXPECT_EQ(call("nfc_scan_once").dump(),
              failed("empty_card", "Karte ist leer oder nicht beschrieben.").dump());
}

TEST_F(CardCommands, ScanWaitsForACardLaidDuringTheWait) {
    card("remove");
    ASSERT_TRUE(reader_sees_card(false));
    EXPECT_EQ(call("nfc_scan_once").dump(), failed("no_card", "Keine Karte aufgelegt.").dump());
    // launch::async forces a thread of its own; a deferred scan would not start before get(), and
    // the wait below would never report ready.
    auto scan = std::async(std::launch::async, [&] { return call("nfc_scan"); });
    std::this_thread::sleep_for(1s);
    card("place");
    ASSERT_EQ(scan.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(scan.get().dump(), read("1007").dump());
}

TEST_F(CardCommands, ListenerEmitsOncePerPlacementAndAgainAfterReplacing) {
    EXPECT_EQ(call("start_nfc_listener"), Json(nullptr));
    ASSERT_TRUE(events.wait_for(1));
    std::this_thread::sleep_for(3s);  // the card stays: no second event
    EXPECT_EQ(events.received(),
              std::vector<std::string>{R"(nfc-card-read {"member_number":"1007"})"});

    card("remove");
    // Without this wait, remove and place could follow so closely that the reader misses the gap.
    ASSERT_TRUE(reader_sees_card(false));
    card("number 1008");
    card("place");
    ASSERT_TRUE(events.wait_for(2));
    std::this_thread::sleep_for(1s);
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // two strings.
    EXPECT_EQ(events.received(),
              (std::vector<std::string>{R"(nfc-card-read {"member_number":"1007"})",
                                        R"(nfc-card-read {"member_number":"1008"})"}));
}

TEST_F(CardCommands, ListenerWithoutACardKeepsCyclingWithoutEvents) {
    card("remove");
    ASSERT_TRUE(reader_sees_card(false));
    ::testing::internal::CaptureStdout();
    call("start_nfc_listener");
    std::this_thread::sleep_for(3s);
    call("stop_nfc_listener");
    // Gives the listener time to end its current wait and print its last line before the capture
    // ends.
    std::this_thread::sleep_for(1s);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(events.received().empty());
    std::size_t timeouts = 0;
    // The first search wants the full timeout text; from there on each further status change error
    // counts as a cycle.
    for (auto at =
             log.find("[NFC] status change error The user-specified timeout value has expired\n");
         at != std::string::npos; at = log.find("[NFC] status change error", at + 1))
        ++timeouts;
    EXPECT_GE(timeouts, 3u) << log;
    EXPECT_EQ(log.find("[NFC] emit"), std::string::npos) << log;
    EXPECT_NE(log.find("[NFC] listener stopped\n"), std::string::npos) << log;

    // Still listening until the stop: a card laid now would have been read.
    call("start_nfc_listener");
    card("place");
    EXPECT_TRUE(events.wait_for(1));
}

TEST_F(CardCommands, WriteSucceedsWhileTheListenerWaitsForTheCardToLeave) {
    call("start_nfc_listener");
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_TRUE(call("nfc_write", {{"memberNumber", "3003"}})["success"].get<bool>());
    // The card never left the reader, so its new number must not bring a second event.
    EXPECT_EQ(events.received().size(), 1u);
}

TEST_F(CardCommands, MalformedWriteIsRejectedBeforeTheCardIsTouched) {
    // The status line includes the read and write counters, so equal lines show that the card was
    // neither read nor written.
    const std::string before = card_status();
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"memberNumber", 1007}}}) {
        const host::CommandOutcome outcome = commands.call("nfc_write", args);
        EXPECT_FALSE(outcome.accepted) << args.dump();
    }
    EXPECT_EQ(card_status(), before);
}

}  // namespace
}  // namespace tessaro
