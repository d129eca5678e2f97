#pragma once

#include <memory>
#include <string>

#include "shell/shell.h"

namespace tessaro::shell::browser {

// A Tessaro already serving its browser window for this data folder opens one more
// window and this start ends there: true when it did.
bool hand_over_to_running_host(const std::filesystem::path& data_dir);

// The origins the browser window may be served from, for the backend's CORS rule.
std::string browser_window_origins(const std::filesystem::path& data_dir);

// The host serves the UI and the bridge on a loopback port and shows them in an app
// window of the installed browser; it runs until that browser ends. Fails (nullptr
// plus reason) without a browser or a free port.
std::unique_ptr<Shell> create_browser_shell(const ShellOptions& options, std::string& why_not);

// The same host without a browser: run() prints the app address with a fresh token
// on stdout and serves until the program is stopped.
std::unique_ptr<Shell> serve_browser_window(const ShellOptions& options, std::string& why_not);

}  // namespace tessaro::shell::browser
