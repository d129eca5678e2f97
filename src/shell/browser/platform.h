#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/connection_probe.h"
#include "host/connection_setting.h"

// What the browser-window shell needs from the operating system, kept to this one
// seam so the shell itself builds for Linux and Windows alike. One source file per
// system implements it.
namespace tessaro::shell::browser {

// The installed browser to open the app window in, or nullopt when there is none.
// TESSARO_BROWSER names one explicitly.
std::optional<std::filesystem::path> find_browser();

// Starts `program` with `args` and waits for it to end; false (and a German reason)
// when it could not be started at all.
bool run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                  std::string& why_not);

// Starts a program and forgets it (links handed to the system).
void open_with_system(const std::string& url);

// Bytes from the system's cryptographic random source; throws if there is none.
std::string random_bytes(std::size_t count);

// Where downloads go: the user's download folder.
std::filesystem::path download_folder();

// Asks the server's Auth health endpoint with the key; blocks up to ten seconds.
host::ProbeFacts probe_health(const host::Connection& connection);

}  // namespace tessaro::shell::browser
