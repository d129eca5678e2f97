#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/bridge/bridge_core.h"
#include "host/bridge/command_table.h"
#include "host/connection/connection_setting.h"

namespace tessaro::shell {

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
};

using ConnectionHooks = host::ConnectionHooks;

struct ShellOptions {
    WindowOptions window;
    std::filesystem::path ui_root;   // the UI build, served under the app scheme
    std::filesystem::path data_dir;  // web storage that must survive restarts
    ConnectionHooks connection;
    bool automation = false;  // let WebDriver drive the window (tests)
};

// The platform window shell: one main window with its web view, the command
// channel and the event channel. One implementation per platform.
class Shell {
public:
    virtual ~Shell() = default;
    // Runs until the window closes; returns the process exit status.
    virtual int run(const host::CommandTable& commands) = 0;
    // Broadcasts an event to every subscription; callable from any thread.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
    // The connection changed (saved, or the local backend came up): pages load
    // afresh with it, unless they take it as it is (the own backend answering where
    // they were told it would). Callable from any thread.
    virtual void connection_changed() = 0;
};

// Fails (nullptr plus reason) when there is no display to open a window on.
std::unique_ptr<Shell> create_native_shell(const ShellOptions& options, std::string& why_not);

}  // namespace tessaro::shell
