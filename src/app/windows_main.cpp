// Windows entry point of this build stage. The window on Windows is the browser-window
// shell, which is not part of the Windows build yet; until it is, this program only links
// the platform-neutral parts and says so instead of pretending to start.
#include "windows/utf16.h"

#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "host/app_folders.h"
#include "host/utf8_path.h"

int main(int argc, char** argv) {
    // Umlauts reach a Windows console intact only when it is told the text is UTF-8.
    ::SetConsoleOutputCP(CP_UTF8);
    using namespace tessaro;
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
    }
    std::cerr << "Tessaro " << app::kVersion
              << ": Das Programmfenster für Windows ist noch nicht enthalten. Es kommt mit dem "
                 "Browserfenster; diese Vorabversion öffnet noch kein Fenster."
              << std::endl;
    return 2;
}
