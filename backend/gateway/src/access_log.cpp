#include "access_log.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tessaro::gateway {
namespace {

// Plain printable ASCII needs no escaping; anything else is escaped as the JSON library does
// (invalid UTF-8 replaced), so the lines read the same as before.
void append_string(std::string& out, std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string iso_time(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    // The date and time change once a second; each worker keeps its last one.
    thread_local std::time_t cached_second = -1;
    thread_local char cached[32];
    if (seconds != cached_second) {
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &tm);
        cached_second = seconds;
    }
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03lldZ", cached, static_cast<long long>(ms));
    return out;
}

std::string access_log_line(const AccessLogEntry& entry) {
    std::string out;
    out.reserve(160 + entry.path.size());
    out += "{\"bytes\":";
    out += std::to_string(entry.bytes);
    out += ",\"client\":";
    append_string(out, entry.client);
    out += ",\"method\":";
    append_string(out, entry.method);
    out += ",\"path\":";
    append_string(out, entry.path);
    out += ",\"role\":";
    append_string(out, entry.role);
    out += ",\"status\":";
    out += std::to_string(entry.status);
    out += ",\"ts\":\"";
    out += iso_time(entry.at);
    out += "\"}\n";
    return out;
}

}  // namespace tessaro::gateway
