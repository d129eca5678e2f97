#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace tessaro::gateway {

// "2026-12-17T13:40:00Z"
std::string utc_timestamp(std::chrono::system_clock::time_point at);

// How the last send through the relay went, for the server's status command:
// {"ok":true,"at":"..."} or {"ok":false,"at":"...","message":"<German reason>"}.
// Written to a temporary file beside `path` and renamed over it, so a reader never sees
// half a file. Returns false when the file cannot be written.
bool write_mail_status(const std::string& path, std::chrono::system_clock::time_point at,
                       const std::optional<std::string>& failure);

}  // namespace tessaro::gateway
