#pragma once

// One start of Tessaro, composed the same way on every system: its folders, the UI, the
// connection (with the program's own backend where the system has one), the member cards,
// the commands and the window. The mains add only what their system differs in.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/local_backend.h"
#include "host/bridge/command_table.h"
#include "host/connection/connection_setting.h"
#include "host/system/app_folders.h"
#include "nfc/card_service.h"
#include "nfc/listener_state.h"
#include "shell/shell.h"

namespace tessaro::app {

// The connection setting and, where the system has one, the program's own backend.
class Connections {
public:
    // Without `own_backend` only a server can be chosen; `no_own_backend` says why in German.
    Connections(std::filesystem::path file, OwnBackend* own_backend, std::string no_own_backend);

    // `changed` runs on a worker thread whenever the own backend moves on.
    void begin(std::function<void(const LocalBackendStatus&)> changed);
    host::Connection current() const;
    std::string save(const host::Connection& connection);
    nlohmann::json local_status() const;
    // Where the own backend will answer while it starts; "" otherwise.
    std::string upcoming_url() const;
    bool is_local() const;
    // `before_stop` runs when this was the last instance using the own backend.
    void release(const std::function<void()>& before_stop);

private:
    void begin_own();

    host::ConnectionStore store_;
    OwnBackend* own_;
    std::string no_own_;
    std::function<void(const LocalBackendStatus&)> changed_;
    bool own_begun_ = false;
};

// Opens the program's window; nullptr plus a German reason when it cannot.
using WindowOpener =
    std::function<std::unique_ptr<shell::Shell>(const shell::ShellOptions&, std::string& why_not)>;

class Program {
public:
    // Reads the connection setting from the settings folder.
    Program(std::filesystem::path ui_root, const host::AppFolders& folders, OwnBackend* own_backend,
            std::string no_own_backend);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The window's settings; the main may still change the system's own ones.
    shell::ShellOptions& options() { return options_; }
    const host::AppFolders& folders() const { return folders_; }
    Connections& connections() { return connections_; }

    // A German reason when the UI build is missing, or "".
    std::string ui_problem() const;

    // Opens the window; false plus a German reason when it could not.
    bool open(const WindowOpener& opener, std::string& why_not);
    shell::Shell& window() { return *window_; }
    // Sends an event to every page of the window; callable from any thread.
    host::EventEmitter emitter();

    // Starts the own backend; the window reports its progress, and its page takes the
    // connection once it is ready (or loads afresh when it cannot). Called before open(), the
    // backend starts while the window is still being made. `also` hears each step first.
    void follow_own_backend(const std::function<void(const LocalBackendStatus&)>& also = {});

    // Runs the window with the card, listener and (given) backup commands until it closes;
    // `prepare` may add more (the demo) before the first call. Returns the exit status.
    int run(host::BackupCommands* backups = nullptr,
            const std::function<void(host::CommandTable&)>& prepare = {});

private:
    host::AppFolders folders_;
    shell::ShellOptions options_;
    Connections connections_;
    std::unique_ptr<nfc::CardService> cards_;
    std::unique_ptr<nfc::NfcListenerState> listener_;
    std::unique_ptr<shell::Shell> window_;
    // The backend's worker thread reports to the window only once it stands.
    std::atomic<shell::Shell*> shown_{nullptr};
};

// The window's settings every system shares.
shell::WindowOptions main_window();

}  // namespace tessaro::app
