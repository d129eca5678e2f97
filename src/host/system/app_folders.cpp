#include "host/system/app_folders.h"

#include <sstream>
#include <string>

namespace tessaro::host {
namespace {

namespace fs = std::filesystem;

fs::path absolute_or(const fs::path& given, const fs::path& fallback) {
    return !given.empty() && given.is_absolute() ? given : fallback;
}

}  // namespace

fs::path browser_profile_folder(const fs::path& data_dir) { return data_dir / "browser-profile"; }

#ifdef _WIN32
AppFolders app_folders(const SystemFolders& system) {
    const auto base =
        absolute_or(system.local_app_data, system.home / "AppData" / "Local") / "Tessaro";
    return {base, base, browser_profile_folder(base),
            absolute_or(system.downloads, system.home / "Downloads")};
}
#else
AppFolders app_folders(const SystemFolders& system) {
    constexpr const char* kIdentifier = "com.veska.tessaro";
    const auto config = absolute_or(system.config_home, system.home / ".config");
    const auto data = absolute_or(system.data_home, system.home / ".local" / "share") / kIdentifier;
    return {config / kIdentifier, data, browser_profile_folder(data),
            absolute_or(system.downloads, system.home / "Downloads")};
}
#endif

fs::path xdg_download_dir(std::string_view user_dirs, const fs::path& home) {
    std::istringstream lines{std::string(user_dirs)};
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const auto end = line.find('"', key.size());
        if (end == std::string::npos) return {};
        const auto value = line.substr(key.size(), end - key.size());
        if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
        if (value == "$HOME") return {};  // the home folder itself means "no download folder"
        return fs::path(value).is_absolute() ? fs::path(value) : fs::path();
    }
    return {};
}

}  // namespace tessaro::host
