#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include <glib.h>

#include "app/app_config.h"
#include "app/demo_start.h"
#include "app/local_backend.h"
#include "app/local_backups.h"
#include "app/program.h"
#include "host/backup/backup_commands.h"
#include "host/system/app_folders.h"
#include "shell/browser/browser_shell.h"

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

    const auto folders = host::current_app_folders();
    // A second start of the browser window opens another window of the running host.
    if (browser && shell::browser::hand_over_to_running_host(folders.data)) return 0;
    auto local_paths = locate_local_backend(folders.data);
    local_paths.seed_demo = seed_demo;
    // Whichever window starts the backend, a browser window may join it later.
    local_paths.cors_origins = shell::browser::browser_window_origins(folders.data);
    app::LocalBackend local_backend(local_paths);
    app::Program program(locate_ui(), folders, &local_backend, "");
    program.options().automation = automation;
    if (const auto problem = program.ui_problem(); !problem.empty()) {
        std::cerr << "Tessaro: " << problem << '\n';
        return 1;
    }

    // Only a demo start shows the demo's way in and runs the virtual member card.
    std::unique_ptr<app::DemoStart> demo;
    if (seed_demo)
        demo =
            std::make_unique<app::DemoStart>(folders.data, app::locate_demo_card(executable_dir()));

    auto& connections = program.connections();
    const auto follow_own_backend = [&] {
        program.follow_own_backend([&demo, &local_backend](const app::LocalBackendStatus& status) {
            if (demo && status.state == app::LocalBackendStatus::State::ready)
                demo->backend_ready(local_backend.seeded_demo());
            if (demo && status.state == app::LocalBackendStatus::State::failed)
                demo->unavailable(
                    "Die Demo ist nicht bereit, weil die lokale Datenbank nicht gestartet werden "
                    "konnte.");
        });
    };
    // The backend starts while the toolkit and the web view are being set up, which takes
    // about as long as the backend's own start. Without a display there is no window to
    // wait for, and the program says so at once instead of starting a database first.
    const bool early = browser || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (early) follow_own_backend();
    std::string why_not;
    const bool opened = browser ? program.open(shell::browser::create_browser_shell, why_not)
                                : program.open(shell::create_native_shell, why_not);
    if (!opened) {
        std::cerr << "Tessaro kann nicht starten: " << why_not << '\n';
        connections.release([] {});
        return 1;
    }
    if (!early) follow_own_backend();
    // A backend another window runs answers at once, without a progress report.
    if (demo && connections.local_status().value("state", "") == "ready")
        demo->backend_ready(local_backend.seeded_demo());
    if (demo && !connections.is_local())
        demo->unavailable(
            "Die Demo braucht die lokale Datenbank, Tessaro ist aber mit einem Server verbunden. "
            "Wähle unter „Verbindung“ die lokale Datenbank und starte erneut mit --seed-demo.");
    app::LocalBackups backups(folders.data,
                              local_paths.tool.parent_path() / "cluster" / "tessaro-cluster",
                              local_backend, [&connections] { return connections.is_local(); });
    if (browser)
        backups.without_dialogs(
            "Im Browserfenster kann Tessaro keinen Ordner und keine Datei zur Auswahl anbieten. "
            "Sichern und Wiederherstellen gehen im Programmfenster (Tessaro ohne --browser).");
    host::BackupCommands backup_commands(backups, program.emitter());
    const int status = program.run(&backup_commands, [&demo](host::CommandTable& commands) {
        if (demo) commands.set_demo(demo->hooks());
    });
    // The last window to close backs the local register up and stops its backend.
    connections.release([&backups] { backups.automatic(); });
    if (demo) demo->stop();
    // A card command or the listener may still be blocked in PC/SC; they end
    // with the process rather than being joined.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
