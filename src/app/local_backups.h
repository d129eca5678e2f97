#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "app/local_backend.h"
#include "host/backup/backup_commands.h"

namespace tessaro::app {

// Backups of the program's own backend through the cluster tool: on request
// into a folder the user chose, and automatically at the end of a session into
// the data folder's backups/, kept by rotation. What happened last is recorded
// in backups/last.json for the settings.
class LocalBackups final : public host::BackupService {
public:
    // `data_dir` is the program's data folder; `local` tells whether the window
    // uses the program's own backend.
    LocalBackups(std::filesystem::path data_dir, std::filesystem::path cluster_tool,
                 LocalBackend& backend, std::function<bool()> local);

    // The browser window has no host dialogs of its own to ask with.
    void without_dialogs(std::string why) { why_no_dialog_ = std::move(why); }

    bool local() const override;
    std::string why_no_dialog() const override { return why_no_dialog_; }
    host::BackupRecord record() const override;
    std::optional<std::filesystem::path> choose_folder() override;
    std::optional<std::filesystem::path> choose_backup_file() override;
    host::BackupOutcome create(const std::filesystem::path& folder) override;
    std::string check(const std::filesystem::path& file) override;
    host::BackupOutcome restore(const std::filesystem::path& file,
                                const host::BackupProgress& progress) override;

    // The session's end: today's backup unless there is one, then the rotation.
    // Call while the backend still runs.
    void automatic();

private:
    host::BackupOutcome write(const std::filesystem::path& file);
    void remember(const host::BackupOutcome& outcome, const std::string& failure_prefix);
    std::filesystem::path folder() const { return data_dir_ / "backups"; }

    std::filesystem::path data_dir_;
    std::filesystem::path cluster_tool_;
    LocalBackend& backend_;
    std::function<bool()> local_;
    std::string why_no_dialog_;
    // One pg_dump at a time; the record is read and written whole.
    std::mutex writing_;
    mutable std::mutex record_mutex_;
};

}  // namespace tessaro::app
