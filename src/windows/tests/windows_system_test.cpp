#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/system/app_folders.h"
#include "host/system/private_file.h"
#include "host/system/utf8_path.h"
#include "windows/shell_link.h"

using namespace tessaro;
namespace fs = std::filesystem;

TEST(ShellLink, OnlyFilteredLinksReachTheShell) {
    std::vector<std::wstring> launched;
    const auto launch = [&](const std::wstring& address) {
        launched.push_back(address);
        return true;
    };
    for (const char* refused :
         {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "ms-settings:privacy",
          "javascript:alert(1)", "http:relative", "https://example.org/\n"})
        EXPECT_FALSE(windows::open_external_link(refused, launch)) << refused;
    EXPECT_TRUE(launched.empty());

    EXPECT_TRUE(windows::open_external_link("https://example.org/Straße?q=ä", launch));
    EXPECT_TRUE(windows::open_external_link("mailto:vorstand@example.org", launch));
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], L"https://example.org/Stra\u00dfe?q=\u00e4");
    EXPECT_EQ(launched[1], L"mailto:vorstand@example.org");
}

TEST(KnownFolders, PlaceTheProgramsFoldersInTheUsersProfile) {
    const auto system = host::system_folders();
    ASSERT_TRUE(system.home.is_absolute()) << system.home;
    ASSERT_TRUE(system.local_app_data.is_absolute()) << system.local_app_data;
    ASSERT_TRUE(system.downloads.is_absolute()) << system.downloads;

    const auto folders = host::current_app_folders();
    EXPECT_EQ(folders.settings, system.local_app_data / "Tessaro");
    EXPECT_EQ(folders.data, folders.settings);
    EXPECT_EQ(folders.downloads, system.downloads);
    EXPECT_EQ(folders.downloads.filename(), "Downloads");
    // What `--folders` reports is the folder the browser window is started with.
    EXPECT_EQ(folders.browser_profile, host::browser_profile_folder(folders.data));
    EXPECT_EQ(folders.browser_profile, system.local_app_data / "Tessaro" / "browser-profile");
}

TEST(PrivateFile, ReplacesTheOldContentAndLeavesNoTemporaryFile) {
    const auto folder = fs::temp_directory_path() / host::path_from_utf8("tessaro-Prüfung");
    fs::create_directories(folder);
    const auto file = folder / "connection.json";
    ASSERT_TRUE(host::replace_private_file(file, "alt"));
    ASSERT_TRUE(host::replace_private_file(file, "{\"mode\":\"local\"}\n"));
    EXPECT_EQ(fs::file_size(file), 17u);
    EXPECT_FALSE(fs::exists(folder / "connection.json.tmp"));
    EXPECT_FALSE(host::replace_private_file(folder / "fehlt" / "connection.json", "x"));
    fs::remove_all(folder);
}
