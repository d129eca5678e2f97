#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include <glib.h>

#include "app/app_config.h"
#include "app/demo_start.h"
#include "app/local_backend.h"
#include "app/local_backups.h"
#include "host/backup_commands.h"
#include "host/command_table.h"
#include "host/connection_setting.h"
#include "nfc/pcsc_factory.h"
#include "shell/browser/browser_shell.h"
#include "shell/shell.h"

namespace {

std::filesystem::path executable_dir() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

// The UI build ships beside the program; a development build falls back to
// the source tree's build output.
std::filesystem::path locate_ui() {
    if (const char* dir = std::getenv("TESSARO_UI_DIR"); dir && *dir) return dir;
    const auto beside = executable_dir() / "ui";
    if (std::filesystem::exists(beside / "index.html")) return beside;
    const auto installed = executable_dir().parent_path() / "share" / "tessaro" / "ui";
    if (std::filesystem::exists(installed / "index.html")) return installed;
    return TESSARO_UI_BUILD_DIR;
}

// An installed program keeps the backend tool and the gateway in its library
// folder; a build in the source tree uses the tree's own.
tessaro::app::LocalBackendPaths locate_local_backend(const std::filesystem::path& data_dir) {
    tessaro::app::LocalBackendPaths paths;
    paths.data_dir = data_dir / "backend";
    const auto installed = executable_dir().parent_path() / "lib" / "tessaro";
    const bool is_installed = std::filesystem::exists(installed / "backend" / "local-backend.sh");
    paths.tool = is_installed
                     ? installed / "backend" / "local-backend.sh"
                     : std::filesystem::path(TESSARO_SOURCE_BACKEND_DIR) / "local-backend.sh";
    paths.gateway =
        is_installed ? installed / "tessaro-backend" : std::filesystem::path(TESSARO_BUILD_GATEWAY);
    if (const char* tool = std::getenv("TESSARO_LOCAL_BACKEND_TOOL"); tool && *tool)
        paths.tool = tool;
    if (const char* bin = std::getenv("TESSARO_BACKEND_BIN"); bin && *bin) paths.gateway = bin;
    return paths;
}

// The connection setting and, in local mode, the program's own backend.
class Connections {
public:
    Connections(std::filesystem::path file, tessaro::app::LocalBackendPaths local)
        : store_(std::move(file)), local_(std::move(local)) {
        if (!store_.problem().empty())
            std::cerr << "Tessaro: " << store_.problem()
                      << "; die lokale Datenbank wird verwendet.\n";
    }

    // `changed` runs on a worker thread whenever the local backend moves on.
    void begin(std::function<void(const tessaro::app::LocalBackendStatus&)> changed) {
        changed_ = std::move(changed);
        if (store_.setting().mode == tessaro::host::Connection::Mode::local) begin_local();
    }

    tessaro::host::Connection current() const {
        const auto connection = store_.setting();
        if (connection.mode == tessaro::host::Connection::Mode::remote) return connection;
        const auto status = local_.status();
        return {tessaro::host::Connection::Mode::local, status.url, status.key};
    }

    std::string save(const tessaro::host::Connection& connection) {
        if (auto problem = store_.save(connection); !problem.empty()) return problem;
        if (connection.mode == tessaro::host::Connection::Mode::local) begin_local();
        return "";
    }

    nlohmann::json local_status() const {
        if (store_.setting().mode == tessaro::host::Connection::Mode::remote)
            return {{"state", "remote"}, {"step", 0}, {"steps", 0}, {"text", ""}};
        return local_.status().to_json();
    }

    // `before_stop` runs when this was the last instance using the local backend.
    void release(const std::function<void()>& before_stop) {
        if (local_begun_) local_.release(before_stop);
    }

    bool is_local() const {
        return store_.setting().mode == tessaro::host::Connection::Mode::local;
    }
    tessaro::app::LocalBackend& local_backend() { return local_; }

private:
    void begin_local() {
        if (local_begun_) return;
        local_begun_ = true;
        local_.begin(changed_);
    }

    tessaro::host::ConnectionStore store_;
    tessaro::app::LocalBackend local_;
    std::function<void(const tessaro::app::LocalBackendStatus&)> changed_;
    bool local_begun_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaro;
    bool automation = false;
    bool seed_demo = false;
    bool browser = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strcmp(argv[i], "--seed-demo") == 0) seed_demo = true;
        if (std::strcmp(argv[i], "--browser") == 0) browser = true;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cerr << app::kProductName << ' ' << app::kVersion << '\n';
            return 0;
        }
    }
    g_set_prgname(app::kIdentifier);
    g_set_application_name(app::kProductName);

    shell::ShellOptions options;
    options.window = {app::kWindowLabel,  app::kWindowTitle,    app::kWindowWidth,
                      app::kWindowHeight, app::kWindowMinWidth, app::kWindowMinHeight};
    options.ui_root = locate_ui();
    options.data_dir = std::filesystem::path(g_get_user_data_dir()) / app::kIdentifier;
    // A second start of the browser window opens another window of the running host.
    if (browser && shell::browser::hand_over_to_running_host(options.data_dir)) return 0;
    auto local_paths = locate_local_backend(options.data_dir);
    local_paths.seed_demo = seed_demo;
    // Whichever window starts the backend, a browser window may join it later.
    local_paths.cors_origins = shell::browser::browser_window_origins(options.data_dir);
    Connections connections(host::connection_file(g_get_user_config_dir()), local_paths);
    options.connection.current = [&connections] { return connections.current(); };
    options.connection.save = [&connections](const host::Connection& c) {
        return connections.save(c);
    };
    options.connection.local_status = [&connections] { return connections.local_status(); };
    options.automation = automation;
    if (!std::filesystem::exists(options.ui_root / "index.html")) {
        std::cerr << "Tessaro: Oberfläche nicht gefunden in " << options.ui_root << '\n';
        return 1;
    }

    // Only a demo start shows the demo's way in and runs the virtual member card.
    std::unique_ptr<app::DemoStart> demo;
    if (seed_demo)
        demo = std::make_unique<app::DemoStart>(options.data_dir,
                                                app::locate_demo_card(executable_dir()));

    auto cards = nfc::make_pcsc_card_service();
    auto listener = nfc::make_pcsc_listener();

    std::string why_not;
    auto window = browser ? shell::browser::create_browser_shell(options, why_not)
                          : shell::create_platform_shell(options, why_not);
    if (!window) {
        std::cerr << "Tessaro kann nicht starten: " << why_not << '\n';
        return 1;
    }
    connections.begin([&window, &demo, &connections](const app::LocalBackendStatus& status) {
        if (demo && status.state == app::LocalBackendStatus::State::ready)
            demo->backend_ready(connections.local_backend().seeded_demo());
        if (demo && status.state == app::LocalBackendStatus::State::failed)
            demo->unavailable(
                "Die Demo ist nicht bereit, weil die lokale Datenbank nicht gestartet werden "
                "konnte.");
        window->emit("local-backend", status.to_json());
        if (status.state == app::LocalBackendStatus::State::ready) window->connection_changed();
    });
    // A backend another window runs answers at once, without a progress report.
    if (demo && connections.local_status().value("state", "") == "ready")
        demo->backend_ready(connections.local_backend().seeded_demo());
    if (demo && !connections.is_local())
        demo->unavailable(
            "Die Demo braucht die lokale Datenbank, Tessaro ist aber mit einem Server verbunden. "
            "Wähle unter „Verbindung“ die lokale Datenbank und starte erneut mit --seed-demo.");
    const auto emit = [&window](const std::string& event, const nlohmann::json& payload) {
        window->emit(event, payload);
    };
    app::LocalBackups backups(
        options.data_dir, local_paths.tool.parent_path() / "cluster" / "tessaro-cluster",
        connections.local_backend(), [&connections] { return connections.is_local(); });
    if (browser)
        backups.without_dialogs(
            "Im Browserfenster kann Tessaro keinen Ordner und keine Datei zur Auswahl anbieten. "
            "Sichern und Wiederherstellen gehen im Programmfenster (Tessaro ohne --browser).");
    host::BackupCommands backup_commands(backups, emit);
    host::CommandTable commands(*cards, *listener, emit, &backup_commands);
    if (demo) commands.set_demo(demo->hooks());
    const int status = window->run(commands);
    // The last window to close backs the local register up and stops its backend.
    connections.release([&backups] { backups.automatic(); });
    if (demo) demo->stop();
    // A card command or the listener may still be blocked in PC/SC; they end
    // with the process rather than being joined.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
