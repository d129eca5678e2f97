/*
 * Runs a command given by name and JSON arguments and returns an outcome holding either an answer
 * or a German refusal. Names are compared one after another in a single chain, and the work goes
 * to the card service, the listener, the demo hooks or the backup commands. Card reads from the
 * listener take another path: they leave later as events through the emitter, not as the answer to
 * a call.
 */
#include "host/command_table.h"

#include <array>
#include <string_view>

#include "host/backup_commands.h"

namespace tessaro::host {
namespace {

CommandOutcome refused(std::string why) { return {false, nullptr, std::move(why)}; }
CommandOutcome answered(nlohmann::ordered_json answer) { return {true, std::move(answer), {}}; }

constexpr std::array<std::string_view, 4> kCardCommands{"nfc_check_reader", "nfc_scan",
                                                        "nfc_scan_once", "nfc_write"};

}  // namespace

CommandTable::CommandTable(nfc::CardService& cards, nfc::NfcListenerState& listener,
                           EventEmitter emit, BackupCommands* backups)
    : cards_(cards), listener_(listener), emit_(std::move(emit)), backups_(backups) {}

// Backup names are asked of the class itself, so the result doesn't depend on whether this table
// was given a backup object.
bool CommandTable::is_blocking(const std::string& name) {
    for (auto c : kCardCommands)
        if (c == name) return true;
    // The demo card lies on the reader for a moment before it is taken away.
    if (name == "demo_card") return true;
    return BackupCommands::is_blocking(name);
}

CommandOutcome CommandTable::call(const std::string& name, const nlohmann::json& args) const {
    // Null stands for "no arguments" and passes; an array, a text or a number is refused before a
    // command runs.
    if (!args.is_null() && !args.is_object())
        return refused("Befehl " + name + ": Argumente müssen ein Objekt sein");

    if (name == "nfc_check_reader") return answered(nfc::to_json(cards_.check_reader()));
    if (name == "nfc_scan") return answered(nfc::to_json(cards_.scan()));
    if (name == "nfc_scan_once") return answered(nfc::to_json(cards_.scan_once()));
    if (name == "nfc_write") {
        // Null got past the check above, and `at` below throws on anything that lacks the key, so
        // both conditions are tested first.
        if (!args.is_object() || !args.contains("memberNumber"))
            return refused("Befehl nfc_write: Argument memberNumber fehlt");
        const auto& number = args.at("memberNumber");
        if (!number.is_string())
            return refused("Befehl nfc_write: Argument memberNumber muss ein Text sein");
        return answered(nfc::to_json(cards_.write_member_number(number.get<std::string>())));
    }
    if (name == "start_nfc_listener") {
        // The callbacks hold their own copy of the emitter instead of `this`, so they don't depend
        // on how long the table lives.
        auto emit = emit_;
        listener_.start(
            [emit](const std::string& member_number) {
                emit(kCardReadEvent, nlohmann::json{{"member_number", member_number}});
            },
            [emit](const std::string& reason) {
                emit(kCardUnreadableEvent, nlohmann::json{{"reason", reason}});
            });
        return answered(nullptr);
    }
    if (name == "stop_nfc_listener") {
        listener_.stop();
        return answered(nullptr);
    }
    if (name == "demo_info") return answered(demo_.info ? demo_.info() : nullptr);
    if (name == "demo_card") {
        // Outside a demo the hook is empty, and calling an empty std::function would throw.
        if (!demo_.card) return refused("Befehl demo_card: Tessaro läuft nicht als Demo");
        return demo_.card(args.is_null() ? nlohmann::json::object() : args);
    }
    // Without a backup object, the backup names fall through to the unknown-command refusal.
    if (backups_ && BackupCommands::handles(name)) return backups_->call(name, args);
    return refused("Unbekannter Befehl: " + name);
}

}  // namespace tessaro::host
