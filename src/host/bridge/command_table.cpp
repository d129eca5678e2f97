#include "host/bridge/command_table.h"

#include "host/backup/backup_commands.h"
#include "host/door/door_journal.h"

namespace tessaro::host {
namespace {

// The card commands take no arguments but tolerate whatever object the page sends.
CommandSpec card_command(std::string name, std::function<nfc::CardResult()> run) {
    return {std::move(name), nullptr, true, nullptr,
            answering([run = std::move(run)](const nlohmann::json&) {
                return answered(nfc::to_json(run()));
            })};
}

std::string member_number_problem(const nlohmann::json& args) {
    if (!args.is_object() || !args.contains("memberNumber"))
        return "Befehl nfc_write: Argument memberNumber fehlt";
    if (!args.at("memberNumber").is_string())
        return "Befehl nfc_write: Argument memberNumber muss ein Text sein";
    return {};
}

}  // namespace

CommandTable::CommandTable(nfc::CardService& cards, nfc::NfcListenerState& listener,
                           EventEmitter emit, BackupCommands* backups)
    : cards_(cards), listener_(listener), emit_(std::move(emit)) {
    register_card_commands();
    register_demo_commands();
    if (backups) backups->register_in(registry_);
}

void CommandTable::register_card_commands() {
    registry_.add(card_command("nfc_check_reader", [this] { return cards_.check_reader(); }));
    registry_.add(card_command("nfc_scan", [this] { return cards_.scan(); }));
    registry_.add(card_command("nfc_scan_once", [this] { return cards_.scan_once(); }));
    registry_.add({"nfc_write",
                   {{"memberNumber", "string"}},
                   true,
                   member_number_problem,
                   answering([this](const nlohmann::json& args) {
                       return answered(nfc::to_json(
                           cards_.write_member_number(args.at("memberNumber").get<std::string>())));
                   })});
    registry_.add(
        {"start_nfc_listener", nullptr, false, nullptr, answering([this](const nlohmann::json&) {
             auto emit = emit_;
             listener_.start(
                 [emit](const std::string& member_number) {
                     emit(event_name(HostEvent::card_read),
                          nlohmann::json{{"member_number", member_number}});
                 },
                 [emit](const std::string& reason) {
                     emit(event_name(HostEvent::card_unreadable),
                          nlohmann::json{{"reason", reason}});
                 });
             return answered(nullptr);
         })});
    registry_.add(
        {"stop_nfc_listener", nullptr, false, nullptr, answering([this](const nlohmann::json&) {
             listener_.stop();
             return answered(nullptr);
         })});
}

void CommandTable::register_demo_commands() {
    registry_.add({"demo_info", nullptr, false, nullptr, answering([this](const nlohmann::json&) {
                       return answered(demo_.info ? demo_.info() : nullptr);
                   })});
    // The demo card lies on the reader for a moment before it is taken away.
    registry_.add({"demo_card",
                   {{"action", "string"}, {"memberNumber", "string"}},
                   true,
                   [this](const nlohmann::json&) -> std::string {
                       return demo_.card ? "" : "Befehl demo_card: Tessaro läuft nicht als Demo";
                   },
                   answering([this](const nlohmann::json& args) {
                       return demo_.card(args.is_null() ? nlohmann::json::object() : args);
                   })});
}

void CommandTable::add_door_journal(DoorJournal& journal) { journal.register_in(registry_); }

bool CommandTable::is_blocking(const std::string& name) const {
    const auto* spec = registry_.find(name);
    return spec && spec->blocking;
}

CommandOutcome CommandTable::call(const std::string& name, const nlohmann::json& args) const {
    // Refused before the name is looked at, as the page sees from every program command.
    if (!args.is_null() && !args.is_object())
        return refused("Befehl " + name + ": Argumente müssen ein Objekt sein");
    return registry_.call(name, args);
}

}  // namespace tessaro::host
