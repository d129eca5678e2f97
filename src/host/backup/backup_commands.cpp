#include "host/backup/backup_commands.h"

#include <array>
#include <cstdio>
#include <random>
#include <string_view>

#include "host/bridge/command_registry.h"
#include "host/system/utf8_path.h"

namespace tessaro::host {
namespace {

constexpr std::array<std::string_view, 4> kCommands{"backup_status", "create_backup",
                                                    "choose_backup_file", "restore_backup"};

nlohmann::ordered_json failed(const std::string& message) {
    return {{"state", "failed"}, {"message", message}};
}

// Unguessable, so only the page that got the choice can restore it.
std::string fresh_token() {
    std::random_device random;
    std::string token;
    char part[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// Clears the flag however the command ends.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<bool>& busy) : busy_(busy), taken_(!busy.exchange(true)) {}
    ~BusyGuard() {
        if (taken_) busy_.store(false);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool taken() const { return taken_; }

private:
    std::atomic<bool>& busy_;
    bool taken_;
};

}  // namespace

BackupCommands::BackupCommands(BackupService& service,
                               std::function<void(const std::string&, const nlohmann::json&)> emit)
    : service_(service), emit_(std::move(emit)) {}

bool BackupCommands::handles(const std::string& name) {
    for (auto c : kCommands)
        if (c == name) return true;
    return false;
}

void BackupCommands::register_in(CommandRegistry& registry) {
    for (auto name : kCommands) {
        const bool takes_choice = name == "restore_backup";
        // The arguments are checked by `call`, which tests reach directly as well.
        registry.add({std::string(name),
                      takes_choice ? nlohmann::ordered_json{{"choice", "string"}} : nullptr,
                      name != "backup_status", nullptr,
                      answering([this, name = std::string(name)](const nlohmann::json& args) {
                          return call(name, args);
                      })});
    }
}

CommandOutcome BackupCommands::call(const std::string& name, const nlohmann::json& args) {
    if (!args.is_null() && !args.is_object())
        return refused("Befehl " + name + ": Argumente müssen ein Objekt sein");
    const bool no_args = args.is_null() || args.empty();
    if (name == "backup_status") {
        if (!no_args) return refused("Befehl backup_status: erwartet keine Argumente");
        return answered(backup_status_json(service_.record(), service_.local()));
    }
    if (!handles(name)) return refused("Unbekannter Befehl: " + name);

    std::string choice;
    if (name == "restore_backup") {
        if (!args.is_object() || !args.contains("choice"))
            return refused("Befehl restore_backup: Argument choice fehlt");
        if (!args["choice"].is_string() || args.size() != 1)
            return refused("Befehl restore_backup: nur choice als Text erwartet");
        choice = args["choice"].get<std::string>();
    } else if (!no_args) {
        return refused("Befehl " + name + ": erwartet keine Argumente");
    }
    if (!service_.local())
        return refused(
            "Sicherungen gibt es nur für die lokale Datenbank; bei einem Server "
            "kümmert sich dessen Anbieter darum.");

    BusyGuard busy(busy_);
    if (!busy.taken())
        return answered(
            failed("Es läuft bereits eine Sicherung oder Wiederherstellung. Warte "
                   "bitte, bis sie fertig ist."));
    if (name == "create_backup") return answered(create());
    if (name == "choose_backup_file") return answered(choose());
    return answered(restore(choice));
}

nlohmann::ordered_json BackupCommands::create() {
    if (auto why = service_.why_no_dialog(); !why.empty()) return failed(why);
    const auto folder = service_.choose_folder();
    if (!folder) return {{"state", "cancelled"}};
    const auto outcome = service_.create(*folder);
    if (!outcome.problem.empty()) return failed(outcome.problem);
    return {{"state", "saved"},
            {"file", path_to_utf8(outcome.file)},
            {"name", path_to_utf8(outcome.file.filename())},
            {"time", outcome.time}};
}

nlohmann::ordered_json BackupCommands::choose() {
    {
        std::lock_guard lock(mutex_);
        choice_token_.clear();
        chosen_file_.clear();
    }
    if (auto why = service_.why_no_dialog(); !why.empty()) return failed(why);
    const auto file = service_.choose_backup_file();
    if (!file) return {{"state", "cancelled"}};
    const auto name = path_to_utf8(file->filename());
    if (auto problem = service_.check(*file); !problem.empty())
        return {{"state", "refused"}, {"name", name}, {"message", problem}};
    std::lock_guard lock(mutex_);
    choice_token_ = fresh_token();
    chosen_file_ = *file;
    return {{"state", "chosen"}, {"name", name}, {"choice", choice_token_}};
}

nlohmann::ordered_json BackupCommands::restore(const std::string& choice) {
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        // A choice is used once: a second restore asks the user again.
        if (choice_token_.empty() || choice != choice_token_)
            return failed(
                "Diese Sicherung ist nicht mehr ausgewählt. Wähle die Datei bitte "
                "noch einmal aus.");
        file = chosen_file_;
        choice_token_.clear();
        chosen_file_.clear();
    }
    const auto outcome = service_.restore(file, [this](const std::string& text) {
        if (emit_) emit_(event_name(HostEvent::backup_progress), nlohmann::json{{"text", text}});
    });
    if (!outcome.problem.empty()) return failed(outcome.problem);
    nlohmann::ordered_json answer{{"state", "restored"}, {"name", path_to_utf8(file.filename())}};
    if (!outcome.kept.empty()) answer["kept"] = path_to_utf8(outcome.kept);
    return answer;
}

}  // namespace tessaro::host
