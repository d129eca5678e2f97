#include <gtest/gtest.h>

#include <vector>

#include "host/command_table.h"

using namespace tessaro;
using nlohmann::json;

namespace {

struct RecordingCards final : nfc::CardService {
    std::vector<std::string> calls;
    nfc::CardResult check_reader() override { return record("check_reader"); }
    nfc::CardResult scan() override { return record("scan"); }
    nfc::CardResult scan_once() override { return record("scan_once"); }
    nfc::CardResult write_member_number(const std::string& n) override {
        calls.push_back("write:" + n);
        if (n.empty()) return nfc::CardResult::failure("Mitgliedsnummer ist leer.");
        return nfc::CardResult::ok("geschrieben", "04A1B2C3D4E5F6");
    }
    nfc::CardResult record(const std::string& what) {
        calls.push_back(what);
        return nfc::CardResult::failure("kein Leser");
    }
};

struct CountingListener final : nfc::NfcListenerState {
    int threads_started = 0;
    nfc::MemberNumberSink sink;
    nfc::UnreadableCardSink unreadable;
    void start(nfc::MemberNumberSink s, nfc::UnreadableCardSink u) override {
        if (running_.exchange(true)) return;
        ++threads_started;
        sink = std::move(s);
        unreadable = std::move(u);
    }
    void stop() override { running_.store(false); }
};

struct Fixture {
    RecordingCards cards;
    CountingListener listener;
    std::vector<std::pair<std::string, json>> events;
    host::CommandTable table{cards, listener, [this](const std::string& e, const json& p) {
                                 events.emplace_back(e, p);
                             }};
};

}  // namespace

TEST(CommandTable, ChecksCallsBeforeRunningThem) {
    struct Case {
        std::string name;
        json args;
        bool accepted;
        std::vector<std::string> card_calls;
        std::string answer_or_error;
    };
    const std::vector<Case> cases{
        {"nfc_format_disk", json::object(), false, {}, "Unbekannter Befehl: nfc_format_disk"},
        {"NFC_SCAN", json::object(), false, {}, "Unbekannter Befehl: NFC_SCAN"},
        {"nfc_write", json::object(), false, {}, "Befehl nfc_write: Argument memberNumber fehlt"},
        {"nfc_write",
         json{{"memberNumber", 1007}},
         false,
         {},
         "Befehl nfc_write: Argument memberNumber muss ein Text sein"},
        {"nfc_write",
         json{{"memberNumber", nullptr}},
         false,
         {},
         "Befehl nfc_write: Argument memberNumber muss ein Text sein"},
        {"nfc_write",
         json{{"member_number", "1007"}},
         false,
         {},
         "Befehl nfc_write: Argument memberNumber fehlt"},
        {"nfc_write",
         json::array({"1007"}),
         false,
         {},
         "Befehl nfc_write: Argumente müssen ein Objekt sein"},
        {"nfc_write",
         json{{"memberNumber", "1007"}},
         true,
         {"write:1007"},
         R"({"success":true,"message":"geschrieben","uid":"04A1B2C3D4E5F6"})"},
        {"nfc_write",
         json{{"memberNumber", ""}},
         true,
         {"write:"},
         R"({"success":false,"message":"Mitgliedsnummer ist leer.","uid":null})"},
        {"nfc_check_reader",
         json::object(),
         true,
         {"check_reader"},
         R"({"success":false,"message":"kein Leser","uid":null})"},
        {"nfc_scan",
         nullptr,
         true,
         {"scan"},
         R"({"success":false,"message":"kein Leser","uid":null})"},
        {"nfc_scan_once",
         json::object(),
         true,
         {"scan_once"},
         R"({"success":false,"message":"kein Leser","uid":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump());
        Fixture f;
        const auto outcome = f.table.call(c.name, c.args);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(f.cards.calls, c.card_calls);
        EXPECT_EQ(c.accepted ? outcome.answer.dump() : outcome.error, c.answer_or_error);
    }
}

TEST(CommandTable, StartingTheListenerTwiceKeepsOneRunning) {
    Fixture f;
    const auto first = f.table.call("start_nfc_listener", json::object());
    const auto second = f.table.call("start_nfc_listener", json::object());
    EXPECT_TRUE(first.accepted && second.accepted);
    EXPECT_TRUE(first.answer.is_null() && second.answer.is_null());
    EXPECT_EQ(f.listener.threads_started, 1);
    EXPECT_TRUE(f.listener.is_running());

    EXPECT_TRUE(f.table.call("stop_nfc_listener", json::object()).answer.is_null());
    EXPECT_FALSE(f.listener.is_running());
}

TEST(CommandTable, ListenerCardsBecomeCardReadEvents) {
    Fixture f;
    f.table.call("start_nfc_listener", json::object());
    f.listener.sink("1007");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, "nfc-card-read");
    EXPECT_EQ(f.events[0].second, json({{"member_number", "1007"}}));
}

TEST(CommandTable, UnreadableCardsBecomeTheirOwnEvent) {
    Fixture f;
    f.table.call("start_nfc_listener", json::object());
    ASSERT_TRUE(f.listener.unreadable);
    f.listener.unreadable("Karte ist leer oder nicht beschrieben.");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, "nfc-card-unreadable");
    EXPECT_EQ(f.events[0].second, json({{"reason", "Karte ist leer oder nicht beschrieben."}}));
}

TEST(CommandTable, OnlyCardCommandsBlock) {
    for (const char* name : {"nfc_check_reader", "nfc_scan", "nfc_scan_once", "nfc_write"})
        EXPECT_TRUE(host::CommandTable::is_blocking(name)) << name;
    for (const char* name : {"start_nfc_listener", "stop_nfc_listener", "unknown"})
        EXPECT_FALSE(host::CommandTable::is_blocking(name)) << name;
}
