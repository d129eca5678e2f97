/*
 * Checks how the folders reported by the system turn into the program's own folders. A table of
 * cases, one for Windows and one for other platforms, goes through app_folders(), and the four
 * resulting paths are compared one by one. Outside Windows, the parsing of the user-dirs text is
 * checked as well.
 */
#include <gtest/gtest.h>

#include "host/system/app_folders.h"

using namespace tessaro::host;

// What the system reports, and where the program then keeps its things: the rule of the
// platform this test was built for.
struct FolderCase {
    const char* name;
    // Filled by position in the tables below, so a moved member of either struct shifts the
    // values.
    SystemFolders system;
    AppFolders expected;
};

#ifdef _WIN32
// Settings and data share one folder here. In the last case "AppData" and "Downloads" are
// relative, so both give way to paths below the home folder.
const FolderCase kCases[] = {
    {"known folders, a user name beyond ASCII",
     {u8"C:\\Users\\Jürgen", "", "", u8"C:\\Users\\Jürgen\\AppData\\Local", "D:\\Downloads"},
     {u8"C:\\Users\\Jürgen\\AppData\\Local\\Tessaro",
      u8"C:\\Users\\Jürgen\\AppData\\Local\\Tessaro",
      u8"C:\\Users\\Jürgen\\AppData\\Local\\Tessaro\\browser-profile", "D:\\Downloads"}},
    {"no known folders: the profile's usual places",
     {"C:\\Users\\a", "", "", "", ""},
     {"C:\\Users\\a\\AppData\\Local\\Tessaro", "C:\\Users\\a\\AppData\\Local\\Tessaro",
      "C:\\Users\\a\\AppData\\Local\\Tessaro\\browser-profile", "C:\\Users\\a\\Downloads"}},
    {"relative values are not folders",
     {"C:\\Users\\a", "", "", "AppData", "Downloads"},
     {"C:\\Users\\a\\AppData\\Local\\Tessaro", "C:\\Users\\a\\AppData\\Local\\Tessaro",
      "C:\\Users\\a\\AppData\\Local\\Tessaro\\browser-profile", "C:\\Users\\a\\Downloads"}},
};
#else
// Settings follow the config folder, while data and the browser profile follow the data folder. A
// relative "cfg" is treated like an empty value and gives way to /home/a/.config.
const FolderCase kCases[] = {
    {"XDG folders",
     {"/home/a", "/cfg", "/data", "", "/home/a/Herunterladen"},
     {"/cfg/com.veska.tessaro", "/data/com.veska.tessaro",
      "/data/com.veska.tessaro/browser-profile", "/home/a/Herunterladen"}},
    {"no XDG folders: the home folder's usual places",
     {"/home/a", "", "", "", ""},
     {"/home/a/.config/com.veska.tessaro", "/home/a/.local/share/com.veska.tessaro",
      "/home/a/.local/share/com.veska.tessaro/browser-profile", "/home/a/Downloads"}},
    {"relative XDG values are ignored",
     {"/home/a", "cfg", "data", "", "dl"},
     {"/home/a/.config/com.veska.tessaro", "/home/a/.local/share/com.veska.tessaro",
      "/home/a/.local/share/com.veska.tessaro/browser-profile", "/home/a/Downloads"}},
};
#endif

TEST(AppFolders, FollowTheSystemsFoldersWithFallbacks) {
    for (const auto& c : kCases) {
        const auto folders = app_folders(c.system);
        EXPECT_EQ(folders.settings, c.expected.settings) << c.name;
        EXPECT_EQ(folders.data, c.expected.data) << c.name;
        EXPECT_EQ(folders.browser_profile, c.expected.browser_profile) << c.name;
        EXPECT_EQ(folders.downloads, c.expected.downloads) << c.name;
    }
}

#ifndef _WIN32
TEST(AppFolders, ReadTheDownloadFolderFromUserDirs) {
    // $HOME is replaced by the given home folder, so "$HOME/Herunterladen" gives
    // /home/a/Herunterladen. The bare home folder, a relative path, an unclosed quote and an empty
    // text give an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n",
         "/home/a/Herunterladen"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"/srv/ablage\"\n", "/srv/ablage"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
        {"XDG_DOWNLOAD_DIR=\"ablage\"\n", ""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/kaputt\n", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(xdg_download_dir(text, "/home/a").generic_string(), expected) << text;
}
#endif
