#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaro::host {

// What the settings show of the backups: the last one written and the last one
// that failed, kept in the data folder (backups/last.json) so a failure at the
// end of one session is still seen at the start of the next.
struct BackupRecord {
    std::string last_time;  // ISO 8601; empty while there has been none
    std::string last_file;
    std::string failure_time;  // empty unless the newest attempt failed
    std::string failure;       // German

    bool operator==(const BackupRecord&) const = default;
};

// An unreadable or foreign file reads as "nothing recorded".
BackupRecord read_backup_record(std::string_view text);
std::string write_backup_record(const BackupRecord& record);

// A success clears an earlier failure; a failure keeps the last success.
BackupRecord with_success(BackupRecord record, std::string time, std::string file);
BackupRecord with_failure(BackupRecord record, std::string time, std::string message);

// The answer of backup_status.
nlohmann::ordered_json backup_status_json(const BackupRecord& record, bool local);

}  // namespace tessaro::host
