/*
 * Checks how a suggested file name becomes a path in the download folder and what the page is told
 * afterwards. safe_download_name strips a name down to something every platform accepts,
 * unique_download_path finds a free variant of it, and download_report turns the outcome into
 * JSON. The existence check is passed in as a function, so no test here needs real files.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/system/download_name.h"
#include "host/system/utf8_path.h"

using namespace tessaro::host;

// Everything up to the last slash or backslash goes, then control characters and leading dots; a
// name with nothing left becomes "download". Device names match in any case and even with a space
// before the extension, so "Com1 .txt" gets an underscore, while "console.csv" merely begins like
// one and stays.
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
        // Names Windows refuses or reads as devices, changed the same way everywhere.
        {"Sitzung 12:00.csv", "Sitzung 12_00.csv"},
        {"a<b>c|d?e*f\"g.csv", "a_b_c_d_e_f_g.csv"},
        {"liste.csv. . ", "liste.csv"},
        {"CON", "_CON"},
        {"nul.csv", "_nul.csv"},
        {"Com1 .txt", "_Com1 .txt"},
        {"console.csv", "console.csv"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_download_name(in), out) << in;
}

// The number goes before the extension and counts up until a name is free: with liste.csv and
// liste (1).csv taken the result is liste (2).csv. Without an extension it goes at the end.
TEST(DownloadName, NeverOverwritesAnExistingFile) {
    std::set<std::filesystem::path> existing{"/dl/liste.csv", "/dl/liste (1).csv", "/dl/README"};
    const auto exists = [&](const std::filesystem::path& p) { return existing.count(p) > 0; };
    EXPECT_EQ(unique_download_path("/dl", "neu.csv", exists), "/dl/neu.csv");
    EXPECT_EQ(unique_download_path("/dl", "liste.csv", exists), "/dl/liste (2).csv");
    EXPECT_EQ(unique_download_path("/dl", "README", exists), "/dl/README (1)");
}

TEST(DownloadName, KeepsUmlautsInNumberedNamesAndReportedPaths) {
    // path_from_utf8 matters on Windows, where a path built from a narrow string is read in the
    // system code page and the umlauts would be garbled.
    const auto folder = path_from_utf8("Jürgens Downloads");
    const auto taken = folder / path_from_utf8("Sitzung März.csv");
    const auto path = unique_download_path(
        folder, "Sitzung März.csv", [&](const std::filesystem::path& p) { return p == taken; });
    EXPECT_EQ(path_to_utf8(path.filename()), "Sitzung März (1).csv");
    const auto report = download_report("Sitzung März.csv", path, true);
    EXPECT_EQ(report["path"], path_to_utf8(folder / path_from_utf8("Sitzung März (1).csv")));
    // The message names the folder that holds the file, not the file, since the folder is what the
    // user has to check.
    EXPECT_EQ(download_report("x.csv", taken, false)["message"],
              "Die Datei konnte nicht im Ordner Jürgens Downloads gespeichert werden. Bitte prüfe, "
              "ob der Ordner beschreibbar ist.");
}

TEST(DownloadName, ReportsTheSavedPathOrAGermanFailure) {
    const auto saved = download_report("liste.csv", "/home/a/Downloads/liste (1).csv", true);
    EXPECT_EQ(saved, (nlohmann::json{{"file_name", "liste.csv"},
                                     {"success", true},
                                     {"path", "/home/a/Downloads/liste (1).csv"}}));
    const auto failed = download_report("liste.csv", "/home/a/Downloads/liste.csv", false);
    EXPECT_EQ(failed["success"], false);
    // A failed download carries no path key, so the page cannot point to a file that was not
    // written.
    EXPECT_FALSE(failed.contains("path"));
    EXPECT_EQ(failed["message"],
              "Die Datei konnte nicht im Ordner Downloads gespeichert werden. Bitte prüfe, ob der "
              "Ordner beschreibbar ist.");
}
