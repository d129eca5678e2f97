#include <gtest/gtest.h>

#include <set>

#include "host/download_name.h"

using namespace tessaro::host;

TEST(DownloadName, KeepsOnlyAPlainName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Anwesenheit_Jahreshauptversammlung_2026.csv",
         "Anwesenheit_Jahreshauptversammlung_2026.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"ordner\\liste.csv", "liste.csv"},
        {"Sitzung März.csv", "Sitzung März.csv"},
        {"a\nb\tc.csv", "abc.csv"},
        {"..", "download"},
        {"", "download"},
        {"dir/", "download"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_download_name(in), out) << in;
}

TEST(DownloadName, NeverOverwritesAnExistingFile) {
    std::set<std::filesystem::path> existing{"/dl/liste.csv", "/dl/liste (1).csv", "/dl/README"};
    const auto exists = [&](const std::filesystem::path& p) { return existing.count(p) > 0; };
    EXPECT_EQ(unique_download_path("/dl", "neu.csv", exists), "/dl/neu.csv");
    EXPECT_EQ(unique_download_path("/dl", "liste.csv", exists), "/dl/liste (2).csv");
    EXPECT_EQ(unique_download_path("/dl", "README", exists), "/dl/README (1)");
}

TEST(DownloadName, ReportsTheSavedPathOrAGermanFailure) {
    const auto saved = download_report("liste.csv", "/home/a/Downloads/liste (1).csv", true);
    EXPECT_EQ(saved, (nlohmann::json{{"file_name", "liste.csv"},
                                     {"success", true},
                                     {"path", "/home/a/Downloads/liste (1).csv"}}));
    const auto failed = download_report("liste.csv", "/home/a/Downloads/liste.csv", false);
    EXPECT_EQ(failed["success"], false);
    EXPECT_FALSE(failed.contains("path"));
    EXPECT_EQ(failed["message"],
              "Die Datei konnte nicht im Ordner Downloads gespeichert werden. Bitte prüfe, ob der "
              "Ordner beschreibbar ist.");
}
