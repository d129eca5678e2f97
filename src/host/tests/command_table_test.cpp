/*
 * Runs commands by name with JSON arguments through host::CommandTable and compares the outcome
 * with what the fake services recorded. The outcome is either accepted with an answer or refused
 * with an error text. The fakes log their calls in order, so a refusal can be shown to have
 * happened before any card or backup work began. Events travel the other way: a fake calls a
 * callback it was given, and the fixture collects the result in a list. Two sequences depend on
 * order: the listener has to be started before its sinks exist, and a backup file has to be chosen
 * before its token can restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/backup/backup_commands.h"
#include "host/bridge/command_table.h"

using namespace tessaro;
using nlohmann::json;

namespace {

// Logs each call before answering, so a test can tell a command that was refused beforehand (empty
// list) from one that ran and failed. The reader methods all fail with no_reader; only a write
// with a number succeeds.
struct RecordingCards final : nfc::CardService {
    std::vector<std::string> calls;
    nfc::CardResult check_reader() override { return record("check_reader"); }
    nfc::CardResult scan() override { return record("scan"); }
    nfc::CardResult scan_once() override { return record("scan_once"); }
    nfc::CardResult write_member_number(const std::string& n) override {
        // Logged ahead of the empty check, so a write with an empty number still leaves "write:"
        // in the list. The case with an empty memberNumber relies on this to show that the table
        // passes empty text on and the card service turns it down.
        calls.push_back("write:" + n);
        if (n.empty())
            return nfc::CardResult::failed(nfc::CardFailure::invalid_member_number,
                                           "Mitgliedsnummer ist leer.");
        return nfc::CardResult::written("04A1B2C3D4E5F6");
    }
    nfc::CardResult record(const std::string& what) {
        calls.push_back(what);
        return nfc::CardResult::failed(nfc::CardFailure::no_reader, "kein Leser");
    }
};

// Starts no real thread: it counts the changes from stopped to running and keeps the two sinks, so
// that a test can play the card reader by calling them.
struct CountingListener final : nfc::NfcListenerState {
    int threads_started = 0;
    nfc::MemberNumberSink sink;
    nfc::UnreadableCardSink unreadable;
    void start(nfc::MemberNumberSink s, nfc::UnreadableCardSink u) override {
        // exchange returns the previous value, so a start while already running leaves here
        // without counting and without replacing the sinks. After stop() the next start counts
        // again.
        if (running_.exchange(true)) return;
        ++threads_started;
        sink = std::move(s);
        unreadable = std::move(u);
    }
    void stop() override { running_.store(false); }
};

// The table is built from references to cards and listener and a callback into events, so it must
// stay the last member: it is then constructed after them and destroyed first. The callback holds
// this, which ties the fixture to the place where it was built. No backup commands are passed in
// here.
struct Fixture {
    RecordingCards cards;
    CountingListener listener;
    std::vector<std::pair<std::string, json>> events;
    host::CommandTable table{cards, listener, [this](const std::string& e, const json& p) {
                                 events.emplace_back(e, p);
                             }};
};

// Records what the backup commands asked of the program; the dialogs answer
// with the choices set here.
struct FakeBackups final : host::BackupService {
    bool is_local = true;
    // An empty optional stands for a cancelled dialog, here and for the file below.
    std::optional<std::filesystem::path> folder = "/home/ute/Sicherungen";
    std::optional<std::filesystem::path> file = "/home/ute/alt.dump";
    // Empty means the chosen file passes the check; any other text comes back to the page as the
    // message of a "refused" answer.
    std::string refusal;
    // Empty means dialogs are available; any other text is the reason the page gets instead of a
    // dialog.
    std::string no_dialog;
    // local(), why_no_dialog() and record() leave no entry, so an empty list means that no dialog
    // opened and no file was checked, written or restored, not that the service was never asked.
    std::vector<std::string> calls;

    bool local() const override { return is_local; }
    std::string why_no_dialog() const override { return no_dialog; }
    host::BackupRecord record() const override { return {}; }
    std::optional<std::filesystem::path> choose_folder() override {
        calls.push_back("choose_folder");
        return folder;
    }
    std::optional<std::filesystem::path> choose_backup_file() override {
        calls.push_back("choose_file");
        return file;
    }
    host::BackupOutcome create(const std::filesystem::path& f) override {
        calls.push_back("create:" + f.string());
        // Written out with "/" so the expected answers read alike on every system.
        return {"", f.generic_string() + "/Tessaro-Sicherung_2026-12-16_2105.dump",
                "2026-12-16T21:05:00+01:00"};
    }
    std::string check(const std::filesystem::path& f) override {
        calls.push_back("check:" + f.string());
        return refusal;
    }
    host::BackupOutcome restore(const std::filesystem::path& f,
                                const host::BackupProgress& progress) override {
        calls.push_back("restore:" + f.string());
        // Reports once, before returning, which accounts for the single backup-progress event the
        // restore test expects.
        progress("Sicherung wird eingespielt");
        // The last path reappears as "kept" in the restore answer, while the empty time is left
        // out of it.
        return {"", f, "", "/home/ute/.local/share/tessaro/before-restore/2026-12-16_20-05-00"};
    }
};

// Built in dependency order: backups needs service and events, and the table takes a pointer to
// backups, so moving a member up or down can break construction. The table's own callback discards
// its events; whatever lands in the list was sent by the backup commands.
struct BackupFixture {
    RecordingCards cards;
    CountingListener listener;
    FakeBackups service;
    std::vector<std::pair<std::string, json>> events;
    host::BackupCommands backups{
        service, [this](const std::string& e, const json& p) { events.emplace_back(e, p); }};
    host::CommandTable table{cards, listener, [](const std::string&, const json&) {}, &backups};
};

}  // namespace

// "Accepted" means that the call was well formed and ran, not that it worked: an empty
// memberNumber is accepted and answered with success false. Refused cases expect no card calls,
// which proves that the arguments are checked first.
TEST(CommandTable, ChecksCallsBeforeRunningThem) {
    struct Case {
        std::string name;
        json args;
        bool accepted;
        std::vector<std::string> card_calls;
        // Holds the serialised answer for an accepted call and the error text for a refused one.
        // As the answer is compared as text, the order of its keys is fixed too, from success
        // through to chipUid.
        std::string answer_or_error;
    };
    // Command names are case-sensitive, and so is the argument key: member_number counts as
    // missing, not as a misspelt memberNumber. A key that is present with null is a wrong type
    // rather than a missing argument. Null in place of the whole argument object is fine for a
    // command that needs none, as nfc_scan shows.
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
         R"({"success":true,"message":"Karte erfolgreich beschrieben. UID 04A1B2C3D4E5F6",)"
         R"("failure":null,"memberNumber":null,"chipUid":"04A1B2C3D4E5F6"})"},
        {"nfc_write",
         json{{"memberNumber", ""}},
         true,
         {"write:"},
         R"({"success":false,"message":"Mitgliedsnummer ist leer.","failure":"invalid_member_number",)"
         R"("memberNumber":null,"chipUid":null})"},
        {"nfc_check_reader",
         json::object(),
         true,
         {"check_reader"},
         R"({"success":false,"message":"kein Leser","failure":"no_reader",)"
         R"("memberNumber":null,"chipUid":null})"},
        {"nfc_scan",
         nullptr,
         true,
         {"scan"},
         R"({"success":false,"message":"kein Leser","failure":"no_reader",)"
         R"("memberNumber":null,"chipUid":null})"},
        {"nfc_scan_once",
         json::object(),
         true,
         {"scan_once"},
         R"({"success":false,"message":"kein Leser","failure":"no_reader",)"
         R"("memberNumber":null,"chipUid":null})"},
    };
    for (const auto& c : cases) {
        // Several cases share the name nfc_write, so the arguments are needed to tell which one
        // failed.
        SCOPED_TRACE(c.name + " " + c.args.dump());
        // A new fixture for each case keeps the calls of earlier cases out of the comparison.
        Fixture f;
        const auto outcome = f.table.call(c.name, c.args);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(f.cards.calls, c.card_calls);
        EXPECT_EQ(c.accepted ? outcome.answer.dump() : outcome.error, c.answer_or_error);
    }
}

// The repeated start is no error for the page: both calls are accepted and answer null. The count
// stays at 1 because a start on a running listener has no effect.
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
    // Plays a card being read. The number arrives in the event as member_number, whereas nfc_write
    // takes it as memberNumber, so the two spellings must not be unified on one side alone.
    f.listener.sink("1007");
    // A fatal check, because the next lines index the first event.
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, "nfc-card-read");
    EXPECT_EQ(f.events[0].second, json({{"member_number", "1007"}}));
}

TEST(CommandTable, UnreadableCardsBecomeTheirOwnEvent) {
    Fixture f;
    f.table.call("start_nfc_listener", json::object());
    // Ends the test if start() handed over no second sink, since the next line calls it.
    ASSERT_TRUE(f.listener.unreadable);
    f.listener.unreadable("Karte ist leer oder nicht beschrieben.");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, "nfc-card-unreadable");
    EXPECT_EQ(f.events[0].second, json({{"reason", "Karte ist leer oder nicht beschrieben."}}));
}

TEST(CommandTable, CardCommandsBlockListenerCommandsDoNot) {
    Fixture f;
    for (const char* name : {"nfc_check_reader", "nfc_scan", "nfc_scan_once", "nfc_write"})
        EXPECT_TRUE(f.table.is_blocking(name)) << name;
    // An unknown name counts as not blocking, so is_blocking cannot be used to find out whether a
    // command exists.
    for (const char* name : {"start_nfc_listener", "stop_nfc_listener", "unknown"})
        EXPECT_FALSE(f.table.is_blocking(name)) << name;
}

// Paths come from the host's dialogs alone; the most a page may send is the choice token for
// restore_backup. The other commands refuse any named argument, even one they could ignore, and a
// valid choice with an extra file key is refused as well.
TEST(CommandTable, BackupCommandsTakeNoPathFromThePage) {
    struct Case {
        std::string name;
        json args;
        bool accepted;
        std::vector<std::string> calls;
        std::string answer_or_error;
    };
    // In the successful create_backup case the dialog yields /home/ute/Sicherungen, create()
    // appends its file name to that folder, and the answer carries the full path as file and the
    // last part of it as name. The recorded calls show the same order: choose_folder, then create.
    const std::vector<Case> cases{
        {"backup_status", nullptr, true, {}, R"({"local":true,"last":null,"failure":null})"},
        {"backup_status",
         json{{"file", "/etc/passwd"}},
         false,
         {},
         "Befehl backup_status: erwartet keine Argumente"},
        {"create_backup",
         json{{"folder", "/etc"}},
         false,
         {},
         "Befehl create_backup: erwartet keine Argumente"},
        {"create_backup",
         json::array({"/etc"}),
         false,
         {},
         "Befehl create_backup: Argumente müssen ein Objekt sein"},
        {"create_backup",
         json::object(),
         true,
         {"choose_folder", "create:/home/ute/Sicherungen"},
         R"({"state":"saved","file":"/home/ute/Sicherungen/Tessaro-Sicherung_2026-12-16_2105.dump",)"
         R"("name":"Tessaro-Sicherung_2026-12-16_2105.dump","time":"2026-12-16T21:05:00+01:00"})"},
        {"choose_backup_file",
         json{{"file", "/etc/passwd"}},
         false,
         {},
         "Befehl choose_backup_file: erwartet keine Argumente"},
        {"restore_backup",
         json::object(),
         false,
         {},
         "Befehl restore_backup: Argument choice fehlt"},
        {"restore_backup",
         json{{"choice", 7}},
         false,
         {},
         "Befehl restore_backup: nur choice als Text erwartet"},
        {"restore_backup",
         json{{"choice", "abc"}, {"file", "/etc/passwd"}},
         false,
         {},
         "Befehl restore_backup: nur choice als Text erwartet"},
        // Nothing was chosen in this session: no token restores anything.
        {"restore_backup",
         json{{"choice", ""}},
         true,
         {},
         R"({"state":"failed","message":"Diese Sicherung ist nicht mehr ausgewählt. )"
         R"(Wähle die Datei bitte noch einmal aus."})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump());
        BackupFixture f;
        const auto outcome = f.table.call(c.name, c.args);
        EXPECT_EQ(outcome.accepted, c.accepted);
        // For the refused cases this list is empty, so a bad call does not even open a dialog.
        EXPECT_EQ(f.service.calls, c.calls);
        EXPECT_EQ(c.accepted ? outcome.answer.dump() : outcome.error, c.answer_or_error);
    }
}

// With a remote backend, backup_status still answers and says local is false, while the other
// three are refused outright.
TEST(CommandTable, BackupsAreForTheLocalBackendOnly) {
    BackupFixture f;
    f.service.is_local = false;
    EXPECT_EQ(f.table.call("backup_status", nullptr).answer["local"], false);
    // The made-up choice "abc" shows that the test for a local backend comes before the lookup of
    // the choice; otherwise restore_backup would be accepted and answer "failed".
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, json>>{{"create_backup", json::object()},
                                                   {"choose_backup_file", json::object()},
                                                   {"restore_backup", json{{"choice", "abc"}}}}) {
        const auto outcome = f.table.call(name, args);
        EXPECT_FALSE(outcome.accepted) << name;
        EXPECT_EQ(outcome.error,
                  "Sicherungen gibt es nur für die lokale Datenbank; bei einem Server kümmert "
                  "sich dessen Anbieter darum.");
    }
    EXPECT_TRUE(f.service.calls.empty());
}

// Unlike the remote case, these calls are accepted and answer with state "failed" and the
// service's reason. The empty call list shows that neither chooser was entered, so nothing is left
// waiting for a dialog.
TEST(CommandTable, AWindowWithoutHostDialogsSaysSoInsteadOfWaiting) {
    BackupFixture f;
    f.service.no_dialog = "Im Browserfenster gibt es keine Auswahl.";
    for (const auto* name : {"create_backup", "choose_backup_file"}) {
        const auto outcome = f.table.call(name, json::object());
        ASSERT_TRUE(outcome.accepted) << name;
        EXPECT_EQ(outcome.answer.dump(),
                  R"({"state":"failed","message":"Im Browserfenster gibt es keine Auswahl."})")
            << name;
    }
    EXPECT_TRUE(f.service.calls.empty());
}

// Follows one choice through its life: the dialog gives a file, check() passes it, and the page
// receives the file's name and a token of 32 characters in place of the path. The token then leads
// back to that file for a single restore.
TEST(CommandTable, RestoresOnlyTheCheckedChoiceAndOnlyOnce) {
    BackupFixture f;
    const auto chosen = f.table.call("choose_backup_file", nullptr).answer;
    ASSERT_EQ(chosen["state"], "chosen");
    EXPECT_EQ(chosen["name"], "alt.dump");
    const auto token = chosen["choice"].get<std::string>();
    EXPECT_EQ(token.size(), 32u);

    // One character too many makes the token wrong. The attempt fails but does not use up the
    // choice, since the right token still works next.
    EXPECT_EQ(f.table.call("restore_backup", json{{"choice", token + "0"}}).answer["state"],
              "failed");
    const auto restored = f.table.call("restore_backup", json{{"choice", token}}).answer;
    EXPECT_EQ(
        restored.dump(),
        R"({"state":"restored","name":"alt.dump","kept":"/home/ute/.local/share/tessaro/before-restore/2026-12-16_20-05-00"})");
    // The same token again: the successful restore has spent it.
    EXPECT_EQ(f.table.call("restore_backup", json{{"choice", token}}).answer["state"], "failed");
    // The file is checked when it is chosen and not again at the restore. Neither failed attempt
    // left an entry, so both were stopped before reaching the service.
    EXPECT_EQ(f.service.calls, (std::vector<std::string>{"choose_file", "check:/home/ute/alt.dump",
                                                         "restore:/home/ute/alt.dump"}));
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, "backup-progress");
    EXPECT_EQ(f.events[0].second, json({{"text", "Sicherung wird eingespielt"}}));
}

TEST(CommandTable, ARefusedOrCancelledChoiceRestoresNothing) {
    BackupFixture f;
    // This choice passes the check and yields a usable token, which the refused choice below then
    // makes worthless.
    const auto first = f.table.call("choose_backup_file", nullptr).answer;
    f.service.refusal = "„kaputt.dump“ ist keine Tessaro-Sicherung.";
    EXPECT_EQ(f.table.call("choose_backup_file", nullptr).answer.dump(),
              R"({"state":"refused","name":"alt.dump",)"
              R"("message":"„kaputt.dump“ ist keine Tessaro-Sicherung."})");
    // A new choice replaces the earlier one, even when it is refused.
    EXPECT_EQ(f.table.call("restore_backup", json{{"choice", first["choice"]}}).answer["state"],
              "failed");

    // Both dialogs now act as if the user had cancelled. That is its own state, "cancelled",
    // without a message, and neither a failure nor a refusal.
    f.service.file.reset();
    f.service.folder.reset();
    EXPECT_EQ(f.table.call("choose_backup_file", nullptr).answer.dump(),
              R"({"state":"cancelled"})");
    EXPECT_EQ(f.table.call("create_backup", nullptr).answer.dump(), R"({"state":"cancelled"})");
    // rfind with start position 0 can match only at the beginning, so this asks whether an entry
    // starts with "restore:".
    for (const auto& call : f.service.calls)
        EXPECT_EQ(call.rfind("restore:", 0), std::string::npos);
    // The one folder dialog belongs to the cancelled create_backup; choosing a file must not open
    // it.
    EXPECT_EQ(std::count(f.service.calls.begin(), f.service.calls.end(), "choose_folder"), 1);
}

// Without the backups pointer the names are not known at all, so the error is the same as for a
// command that does not exist.
TEST(CommandTable, BackupCommandsAreUnknownWithoutBackups) {
    Fixture f;
    EXPECT_EQ(f.table.call("backup_status", nullptr).error, "Unbekannter Befehl: backup_status");
}

TEST(CommandTable, BackupCommandsBlockButTheirStatus) {
    BackupFixture f;
    for (const char* name : {"create_backup", "choose_backup_file", "restore_backup"})
        EXPECT_TRUE(f.table.is_blocking(name)) << name;
    EXPECT_FALSE(f.table.is_blocking("backup_status"));
}

// Without set_demo a page can still ask demo_info and gets null, which tells it that this is no
// demo; demo_card is refused. set_demo supplies one function for each of the two commands.
TEST(CommandTable, OnlyADemoStartAnswersTheDemoCommands) {
    Fixture plain;
    auto info = plain.table.call("demo_info", json::object());
    ASSERT_TRUE(info.accepted);
    EXPECT_TRUE(info.answer.is_null());
    EXPECT_FALSE(plain.table.call("demo_card", json{{"action", "remove"}}).accepted);

    Fixture demo;
    // Starts out as null and is filled by the handler through its reference, so the comparison
    // with an empty object below also proves that the handler ran.
    json card_args;
    demo.table.set_demo({[] {
                             return json{{"access", nullptr}, {"problem", ""}};
                         },
                         [&card_args](const json& args) {
                             card_args = args;
                             return host::CommandOutcome{true, json{{"success", true}}, ""};
                         }});
    EXPECT_EQ(demo.table.call("demo_info", json::object()).answer["problem"], "");
    EXPECT_TRUE(demo.table.call("demo_card", nullptr).accepted);
    // The page sent null, but the handler received an empty object, so it can look up keys without
    // testing for null first.
    EXPECT_EQ(card_args, json::object());
    EXPECT_TRUE(demo.table.is_blocking("demo_card"));
    EXPECT_FALSE(demo.table.is_blocking("demo_info"));
}
