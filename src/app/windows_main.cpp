// The Windows program: the UI and its bridge served on loopback and shown in an app
// window of Edge (or Chrome), member cards over WinSCard, a backend always remote.
#include "windows/program_output.h"
#include "windows/utf16.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "host/app_folders.h"
#include "host/command_table.h"
#include "host/connection_setting.h"
#include "host/utf8_path.h"
#include "nfc/pcsc_factory.h"
#include "shell/browser/browser_shell.h"

namespace {

using tessaro::host::Connection;

constexpr const char* kNoLocalBackend =
    "Unter Windows gibt es keine lokale Datenbank. Richte unter „Verbindung“ den Server "
    "deines Vereins ein.";

std::filesystem::path executable_dir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

// TESSARO_UI_DIR is for a build tree, which has no UI beside the program.
std::filesystem::path locate_ui() {
    if (const char* dir = std::getenv("TESSARO_UI_DIR"); dir && *dir)
        return std::filesystem::u8path(dir);
    return executable_dir() / "ui";
}

// The connection setting. Windows has no local backend, so anything but a saved server
// leaves the start page showing why and leading to the connection screen.
class Connections {
public:
    explicit Connections(std::filesystem::path file) : store_(std::move(file)) {
        if (!store_.problem().empty()) std::cerr << "Tessaro: " << store_.problem() << '\n';
    }

    Connection current() const {
        const auto setting = store_.setting();
        if (setting.mode == Connection::Mode::remote) return setting;
        return {Connection::Mode::local, "", ""};
    }

    std::string save(const Connection& connection) {
        if (connection.mode != Connection::Mode::remote) return kNoLocalBackend;
        return store_.save(connection);
    }

    nlohmann::json local_status() const {
        if (current().mode == Connection::Mode::remote)
            return {{"state", "remote"}, {"step", 0}, {"steps", 0}, {"text", ""}};
        return {{"state", "failed"}, {"step", 0}, {"steps", 0}, {"text", kNoLocalBackend}};
    }

private:
    tessaro::host::ConnectionStore store_;
};

void print_help() {
    std::cout << "Aufruf: tessaro [--version | --folders | --serve | --help]\n"
                 "  ohne Angabe  öffnet Tessaro in einem App-Fenster von Edge (oder Chrome)\n"
                 "  --version    zeigt die Version\n"
                 "  --folders    zeigt, wo Einstellungen, Daten und Downloads liegen\n"
                 "  --serve      öffnet kein Fenster, sondern gibt die Adresse des "
                 "Programms aus\n"
                 "               (für Tests, oder um sie selbst in einem Browser zu öffnen; "
                 "Strg+C beendet)\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaro;
    windows::attach_program_output();
    bool serve = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << app::kProductName << ' ' << app::kVersion << std::endl;
            return 0;
        }
        // Where settings, data and downloads go on this computer.
        if (std::strcmp(argv[i], "--folders") == 0) {
            const auto folders = host::current_app_folders();
            std::cout << nlohmann::json{{"settings", host::path_to_utf8(folders.settings)},
                                        {"data", host::path_to_utf8(folders.data)},
                                        {"browser_profile",
                                         host::path_to_utf8(folders.browser_profile)},
                                        {"downloads", host::path_to_utf8(folders.downloads)}}
                             .dump()
                      << std::endl;
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            print_help();
            return 0;
        }
        if (std::strcmp(argv[i], "--serve") == 0) {
            serve = true;
        } else {
            std::cerr << "Tessaro: unbekannte Angabe " << argv[i] << '\n';
            print_help();
            return 2;
        }
    }

    const auto folders = host::current_app_folders();
    shell::ShellOptions options;
    options.window = {app::kWindowLabel,  app::kWindowTitle,    app::kWindowWidth,
                      app::kWindowHeight, app::kWindowMinWidth, app::kWindowMinHeight};
    options.ui_root = locate_ui();
    options.data_dir = folders.data;
    if (!std::filesystem::exists(options.ui_root / "index.html")) {
        windows::report_start_failure("Oberfläche nicht gefunden in " +
                                      host::path_to_utf8(options.ui_root));
        return 1;
    }
    // A second start opens another window of the running program.
    if (!serve && shell::browser::hand_over_to_running_host(options.data_dir)) return 0;

    Connections connections(folders.settings / "connection.json");
    options.connection.current = [&connections] { return connections.current(); };
    options.connection.save = [&connections](const host::Connection& c) {
        return connections.save(c);
    };
    options.connection.local_status = [&connections] { return connections.local_status(); };

    auto cards = nfc::make_pcsc_card_service();
    auto listener = nfc::make_pcsc_listener();
    std::string why_not;
    auto window = serve ? shell::browser::serve_browser_window(options, why_not)
                        : shell::browser::create_browser_shell(options, why_not);
    if (!window) {
        windows::report_start_failure(why_not);
        return 1;
    }
    const auto emit = [&window](const std::string& event, const nlohmann::json& payload) {
        window->emit(event, payload);
    };
    host::CommandTable commands(*cards, *listener, emit);
    const int status = window->run(commands);
    // A card command or the listener may still be blocked in WinSCard; they end with
    // the process rather than being joined.
    std::fflush(stdout);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(status));
}
