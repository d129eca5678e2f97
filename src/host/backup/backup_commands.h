#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/backup/backup_record.h"

namespace tessaro::host {

struct CommandOutcome;
class CommandRegistry;

// How a backup or a restore ended: "" or the German reason it failed.
struct BackupOutcome {
    std::string problem;
    std::filesystem::path file;  // the backup written
    std::string time;            // when, ISO 8601
    // After a restore: where the state it replaced is kept, so a wrong restore can be undone.
    std::filesystem::path kept{};
};

using BackupProgress = std::function<void(const std::string& text)>;

// What the program does for the backup commands. Every call but `local` and
// `record` takes seconds and runs on a worker thread.
class BackupService {
public:
    virtual ~BackupService() = default;
    // Backups exist only for the program's own backend.
    virtual bool local() const = 0;
    virtual BackupRecord record() const = 0;
    // Why this window cannot show the host's own dialogs, or "" when it can.
    virtual std::string why_no_dialog() const { return {}; }
    // The user's choice in the host's own dialog; nothing when cancelled.
    virtual std::optional<std::filesystem::path> choose_folder() = 0;
    virtual std::optional<std::filesystem::path> choose_backup_file() = 0;
    // Writes a backup into `folder` under a name of its own making, never
    // replacing a file already there.
    virtual BackupOutcome create(const std::filesystem::path& folder) = 0;
    // "" when the file is a readable backup of this program, else the refusal.
    virtual std::string check(const std::filesystem::path& file) = 0;
    virtual BackupOutcome restore(const std::filesystem::path& file,
                                  const BackupProgress& progress) = 0;
};

// The backup commands of the page. Paths come only from the host's dialogs:
// the page names none, and restores only the file the user chose and the
// check accepted, by the token it got for that choice.
class BackupCommands {
public:
    BackupCommands(BackupService& service,
                   std::function<void(const std::string&, const nlohmann::json&)> emit);

    static bool handles(const std::string& name);
    // Adds the backup commands; all but backup_status wait for the user or for the
    // database. The registry must not outlive this.
    void register_in(CommandRegistry& registry);

    CommandOutcome call(const std::string& name, const nlohmann::json& args);

private:
    nlohmann::ordered_json create();
    nlohmann::ordered_json choose();
    nlohmann::ordered_json restore(const std::string& choice);

    BackupService& service_;
    std::function<void(const std::string&, const nlohmann::json&)> emit_;
    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::string choice_token_;
    std::filesystem::path chosen_file_;
};

}  // namespace tessaro::host
