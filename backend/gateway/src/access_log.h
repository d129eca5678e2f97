#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaro::gateway {

// One request as the access log records it: the path without its query (filter values such
// as kiosk PINs stay out), never a header.
struct AccessLogEntry {
    std::chrono::system_clock::time_point at;
    std::string_view method;
    std::string_view path;
    int status = 0;
    std::string_view role;
    std::string_view client;
    size_t bytes = 0;
};

// The entry as one line of JSON, keys in alphabetical order, with its newline. Written for
// every request, so it is put together directly rather than through a JSON document.
std::string access_log_line(const AccessLogEntry& entry);

// 2026-12-18T04:20:00.123Z
std::string iso_time(std::chrono::system_clock::time_point at);

}  // namespace tessaro::gateway
