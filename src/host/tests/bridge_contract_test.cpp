/*
 * Builds a bridge from services that do nothing, registers its commands and compares the resulting
 * contract with the stored JSON text. No command is run; only the registrations matter, so
 * whatever a window adds itself has to be registered here as well.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/backup/backup_commands.h"
#include "host/bridge/bridge_core.h"
#include "host/bridge/download_command.h"
#include "host/door/door_journal.h"

// The page is written against src/host/bridge/bridge_contract.json (ui/host.ts and the test
// host of the browser journeys read it). This fails when the commands registered here
// and that file disagree; TESSARO_WRITE_BRIDGE_CONTRACT=1 writes the file afresh.

using namespace tessaro;

namespace {

// The three services below return empty results that nobody reads, since the test runs no command.
struct NoCards final : nfc::CardService {
    nfc::CardResult check_reader() override { return {}; }
    nfc::CardResult scan() override { return {}; }
    nfc::CardResult scan_once() override { return {}; }
    nfc::CardResult write_member_number(const std::string&) override { return {}; }
};

struct NoListener final : nfc::NfcListenerState {
    void start(nfc::MemberNumberSink, nfc::UnreadableCardSink) override {}
    void stop() override {}
};

struct NoBackups final : host::BackupService {
    bool local() const override { return false; }
    host::BackupRecord record() const override { return {}; }
    std::optional<std::filesystem::path> choose_folder() override { return {}; }
    std::optional<std::filesystem::path> choose_backup_file() override { return {}; }
    host::BackupOutcome create(const std::filesystem::path&) override { return {}; }
    std::string check(const std::filesystem::path&) override { return {}; }
    host::BackupOutcome restore(const std::filesystem::path&,
                                const host::BackupProgress&) override {
        return {};
    }
};

// Joined at compile time, so the source directory macro must be a string literal.
const char* kContractFile = TESSARO_SOURCE_DIR "/src/host/bridge/bridge_contract.json";

}  // namespace

TEST(BridgeContract, MatchesTheCheckedInContract) {
    NoCards cards;
    NoListener listener;
    NoBackups service;
    const auto ignore = [](const std::string&, const nlohmann::json&) {};
    host::BackupCommands backups(service, ignore);
    host::CommandTable table(cards, listener, ignore, &backups);
    // Nothing is written: the contract only names the commands.
    host::DoorJournal journal(std::filesystem::temp_directory_path() / "tessaro-no-journal");
    table.add_door_journal(journal);
    host::WindowSide side;
    // Runs at once on the calling thread; no message loop exists here.
    side.run_on_main = [](std::function<void()> fn) { fn(); };
    side.post_to_page = [](const host::PageCall&) {};
    // Every window's own commands, so the contract holds the whole set.
    side.add_commands = [](host::CommandRegistry& registry) {
        host::register_download_command(registry, [](const std::string&, const std::string&) {
            return host::answered(nullptr);
        });
    };
    const host::Bridge bridge(table, {}, side);
    const auto contract = bridge.contract();

    // Set to an empty string, the variable counts as unset. Otherwise the file is written and the
    // test reported as skipped, so a writing run does not pass for a comparison.
    if (const char* write = std::getenv("TESSARO_WRITE_BRIDGE_CONTRACT"); write && *write) {
        // Binary mode keeps \n from becoming \r\n on Windows, so the line ends are the same on
        // each platform.
        std::ofstream(kContractFile, std::ios::binary) << contract.dump(2) << '\n';
        GTEST_SKIP() << "written: " << kContractFile;
    }
    std::ifstream in(kContractFile, std::ios::binary);
    ASSERT_TRUE(in) << kContractFile << " is missing";
    // Parsed without exceptions: broken JSON becomes a discarded value, whose dump differs from
    // the contract, so the check below fails instead of the parser throwing. The ordered type
    // keeps the file's key order, which makes a changed order a difference too.
    const auto checked_in = nlohmann::ordered_json::parse(in, nullptr, false);
    EXPECT_EQ(checked_in.dump(2), contract.dump(2))
        << "The bridge's commands changed: run host_unit_tests with "
           "TESSARO_WRITE_BRIDGE_CONTRACT=1 and update ui/host.ts to match.";
}
