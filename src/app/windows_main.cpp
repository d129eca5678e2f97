// The Windows program: the UI and its bridge served on loopback and shown in an app
// window of Edge (or Chrome), member cards over WinSCard, a backend always remote.
#include "text/utf16.h"
#include "windows/program_output.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/program.h"
#include "host/system/app_folders.h"
#include "host/system/utf8_path.h"
#include "shell/browser/browser_shell.h"

namespace {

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

    // Windows runs no backend of its own: anything but a saved server leaves the start
    // page showing why and leading to the connection screen.
    app::Program program(locate_ui(), host::current_app_folders(), nullptr, kNoLocalBackend);
    if (const auto problem = program.ui_problem(); !problem.empty()) {
        windows::report_start_failure(problem);
        return 1;
    }
    // A second start opens another window of the running program.
    if (!serve && shell::browser::hand_over_to_running_host(program.folders().data)) return 0;

    std::string why_not;
    const bool opened = serve ? program.open(shell::browser::serve_browser_window, why_not)
                              : program.open(shell::browser::create_browser_shell, why_not);
    if (!opened) {
        windows::report_start_failure(why_not);
        return 1;
    }
    const int status = program.run();
    // A card command or the listener may still be blocked in WinSCard; they end with
    // the process rather than being joined.
    std::fflush(stdout);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(status));
}
