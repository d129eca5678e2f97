#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/command_registry.h"
#include "nfc/card_service.h"
#include "nfc/listener_state.h"

namespace tessaro::host {

class BackupCommands;
class DoorJournal;

using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// A start with the demo organization: `info` answers what the start page shows (null
// while there is none), `card` lays the door's virtual demo card.
struct DemoHooks {
    std::function<nlohmann::json()> info;
    std::function<CommandOutcome(const nlohmann::json& args)> card;
};

// The program's commands the UI may call: cards, the card listener, the demo and
// the backups. Platform-neutral: the window shell decides on which thread `call`
// runs and how the outcome travels back.
class CommandTable {
public:
    // `backups` answers the backup commands; without it they are unknown.
    CommandTable(nfc::CardService& cards, nfc::NfcListenerState& listener, EventEmitter emit,
                 BackupCommands* backups = nullptr);

    // Without this, demo_info answers null and demo_card is refused.
    void set_demo(DemoHooks demo) { demo_ = std::move(demo); }

    // The door's offline journal; without it the door_journal_* commands are unknown.
    // The journal must outlive this table.
    void add_door_journal(DoorJournal& journal);

    // Synchronous: checks the call, then runs the command on the calling thread.
    CommandOutcome call(const std::string& name, const nlohmann::json& args) const;

    // Card commands may block for about 30 s and backups for minutes; they belong
    // on a worker thread. The listener commands return at once.
    bool is_blocking(const std::string& name) const;

    const CommandRegistry& registry() const { return registry_; }

private:
    void register_card_commands();
    void register_demo_commands();

    nfc::CardService& cards_;
    nfc::NfcListenerState& listener_;
    EventEmitter emit_;
    DemoHooks demo_;
    CommandRegistry registry_;
};

}  // namespace tessaro::host
