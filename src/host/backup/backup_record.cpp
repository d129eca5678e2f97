#include "host/backup/backup_record.h"

namespace tessaro::host {
namespace {

std::string text_at(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_string()) return "";
    return object[key].get<std::string>();
}

}  // namespace

BackupRecord read_backup_record(std::string_view text) {
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return {};
    BackupRecord record;
    if (parsed.contains("last") && parsed["last"].is_object()) {
        record.last_time = text_at(parsed["last"], "time");
        record.last_file = text_at(parsed["last"], "file");
    }
    if (parsed.contains("failure") && parsed["failure"].is_object()) {
        record.failure_time = text_at(parsed["failure"], "time");
        record.failure = text_at(parsed["failure"], "message");
    }
    if (record.last_time.empty()) record.last_file.clear();
    if (record.failure.empty()) record.failure_time.clear();
    return record;
}

std::string write_backup_record(const BackupRecord& record) {
    auto text = backup_status_json(record, true);
    text.erase("local");
    return text.dump(2) + "\n";
}

BackupRecord with_success(BackupRecord record, std::string time, std::string file) {
    record.last_time = std::move(time);
    record.last_file = std::move(file);
    record.failure_time.clear();
    record.failure.clear();
    return record;
}

BackupRecord with_failure(BackupRecord record, std::string time, std::string message) {
    record.failure_time = std::move(time);
    record.failure = std::move(message);
    return record;
}

nlohmann::ordered_json backup_status_json(const BackupRecord& record, bool local) {
    nlohmann::ordered_json status;
    status["local"] = local;
    status["last"] = record.last_time.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json{{"time", record.last_time},
                                                                       {"file", record.last_file}};
    status["failure"] =
        record.failure.empty()
            ? nlohmann::ordered_json(nullptr)
            : nlohmann::ordered_json{{"time", record.failure_time}, {"message", record.failure}};
    return status;
}

}  // namespace tessaro::host
