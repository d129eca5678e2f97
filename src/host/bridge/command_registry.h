#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaro::host {

// Either the command's answer (accepted) or the reason the call was refused
// before anything ran (unknown name, missing or mistyped argument).
struct CommandOutcome {
    bool accepted = false;
    nlohmann::ordered_json answer;
    std::string error;
};

// What the host tells the page without being asked. The names are what the page
// listens for.
enum class HostEvent {
    card_read,
    card_unreadable,
    backup_progress,
    download_finished,
    local_backend
};

constexpr const char* event_name(HostEvent event) {
    switch (event) {
        case HostEvent::card_read:
            return "nfc-card-read";
        case HostEvent::card_unreadable:
            return "nfc-card-unreadable";
        case HostEvent::backup_progress:
            return "backup-progress";
        case HostEvent::download_finished:
            return "download-finished";
        case HostEvent::local_backend:
            return "local-backend";
    }
    return "";
}

inline constexpr HostEvent kAllHostEvents[] = {
    HostEvent::card_read, HostEvent::card_unreadable, HostEvent::backup_progress,
    HostEvent::download_finished, HostEvent::local_backend};

// Settles a call; callable once, from any thread.
using CommandReply = std::function<void(CommandOutcome)>;

// One command the page may call. `args` names the arguments and their JSON types
// ("string"), or is null for a command that takes none; `check` returns the German
// refusal for arguments it cannot take, "" otherwise. A blocking command waits for
// a card, a dialog or the database and is run off the page's thread.
struct CommandSpec {
    std::string name;
    nlohmann::ordered_json args;
    bool blocking = false;
    std::function<std::string(const nlohmann::json& args)> check;
    std::function<void(const nlohmann::json& args, CommandReply reply)> handler;
};

CommandOutcome refused(std::string why);
CommandOutcome answered(nlohmann::ordered_json answer);

// Wraps a handler that answers at once.
std::function<void(const nlohmann::json&, CommandReply)> answering(
    std::function<CommandOutcome(const nlohmann::json&)> run);

// The commands known to one part of the program, each registered once by the
// feature that answers it.
class CommandRegistry {
public:
    // A name registered twice is a programming error; the second one throws.
    void add(CommandSpec spec);
    const CommandSpec* find(const std::string& name) const;

    // Runs a command that answers at once (every command but the connection check).
    CommandOutcome call(const std::string& name, const nlohmann::json& args) const;

    // Names, argument forms and blocking of every command, by name.
    nlohmann::ordered_json describe() const;

private:
    std::map<std::string, CommandSpec> commands_;
};

// The contract the page is written against: the commands of every registry given,
// then the events and the kinds a card operation may fail with.
nlohmann::ordered_json bridge_contract(const std::vector<const CommandRegistry*>& registries);

}  // namespace tessaro::host
