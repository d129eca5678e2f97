#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <glib.h>

#include "app/app_config.h"
#include "host/command_table.h"
#include "host/content_policy.h"
#include "nfc/pcsc_factory.h"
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
    return TESSARO_UI_BUILD_DIR;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaro;
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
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
    options.content_security_policy =
        host::content_security_policy(read_file(options.ui_root / "host-policy.json"));
    options.automation = automation;
    if (!std::filesystem::exists(options.ui_root / "index.html")) {
        std::cerr << "Tessaro: Oberfläche nicht gefunden in " << options.ui_root << '\n';
        return 1;
    }

    auto cards = nfc::make_pcsc_card_service();
    auto listener = nfc::make_pcsc_listener();

    std::string why_not;
    auto window = shell::create_platform_shell(options, why_not);
    if (!window) {
        std::cerr << "Tessaro kann nicht starten: " << why_not << '\n';
        return 1;
    }
    host::CommandTable commands(*cards, *listener,
                                [&window](const std::string& event, const nlohmann::json& payload) {
                                    window->emit(event, payload);
                                });
    const int status = window->run(commands);
    // A card command or the listener may still be blocked in PC/SC; they end
    // with the process rather than being joined.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
