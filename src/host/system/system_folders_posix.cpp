/*
 * Gathers the user's base folders from environment variables and the download folder from
 * user-dirs.dirs.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/system/app_folders.h"

namespace tessaro::host {
namespace {

std::filesystem::path from_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

SystemFolders system_folders() {
    SystemFolders system;
    system.home = from_env("HOME");
    system.config_home = from_env("XDG_CONFIG_HOME");
    system.data_home = from_env("XDG_DATA_HOME");
    // The XDG value counts only when absolute; otherwise, as when unset, ~/.config is read.
    const auto config =
        system.config_home.is_absolute() ? system.config_home : system.home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::stringstream text;
    // A file that cannot be opened leaves the text empty.
    text << in.rdbuf();
    system.downloads = xdg_download_dir(text.str(), system.home);
    return system;
}

}  // namespace tessaro::host
