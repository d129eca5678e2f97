#pragma once

#include <filesystem>
#include <string_view>

namespace tessaro::host {

// What the system says about the user's folders; a field is empty when it said nothing.
struct SystemFolders {
    std::filesystem::path home;            // $HOME, %USERPROFILE%
    std::filesystem::path config_home;     // $XDG_CONFIG_HOME (Linux)
    std::filesystem::path data_home;       // $XDG_DATA_HOME (Linux)
    std::filesystem::path local_app_data;  // %LOCALAPPDATA% (Windows)
    std::filesystem::path downloads;       // XDG download folder, Windows' Downloads known folder
};

// Where the program keeps its settings (connection.json), its data (web storage, the local
// backend) and the profile of its browser window, and where downloads go.
struct AppFolders {
    std::filesystem::path settings;
    std::filesystem::path data;
    std::filesystem::path browser_profile;
    std::filesystem::path downloads;

    bool operator==(const AppFolders&) const = default;
};

// The rule of this platform. Linux: the XDG base folders (relative values are ignored, as the
// XDG rules demand) with the program's identifier. Windows: %LOCALAPPDATA%\Tessaro for
// everything the program keeps. Both fall back to the home folder's usual places.
AppFolders app_folders(const SystemFolders& system);

// The XDG download folder named in a user-dirs.dirs text ("$HOME/..." or absolute), or empty.
std::filesystem::path xdg_download_dir(std::string_view user_dirs,
                                       const std::filesystem::path& home);

// The browser window's profile inside the data folder: the one name that `--folders` reports
// and the browser is started with, on every platform.
std::filesystem::path browser_profile_folder(const std::filesystem::path& data_dir);

// What this computer's user has (per platform: system_folders_posix.cpp, windows/).
SystemFolders system_folders();

inline AppFolders current_app_folders() { return app_folders(system_folders()); }

}  // namespace tessaro::host
