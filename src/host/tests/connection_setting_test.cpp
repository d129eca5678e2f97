/*
 * Covers the connection setting from text to file to store. parse_connection judges the JSON text,
 * read_connection and write_connection apply the same rules to a file, and ConnectionStore keeps
 * the current setting in memory on top of that. Throughout, a problem is a text for the user and
 * an empty text means success. A setting that cannot be used leads back to the local backend.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/connection/connection_setting.h"
#include "scratch_folder.h"

using namespace tessaro::host;
using Mode = Connection::Mode;

TEST(ConnectionSetting, ReadsWhatTheFileSays) {
    struct Case {
        const char* text;
        Connection expected;
        bool problem;
    };
    const Case cases[] = {
        {R"({"mode":"local"})", {}, false},
        {R"({"mode":"remote","url":"https://abc.example.co/","key":"pk"})",
         {Mode::remote, "https://abc.example.co", "pk"},
         false},
        {R"({"mode":"remote","url":"http://127.0.0.1:54321","key":"pk"})",
         {Mode::remote, "http://127.0.0.1:54321", "pk"},
         false},
        {R"({"mode":"remote","url":"http://localhost:8000","key":"pk"})",
         {Mode::remote, "http://localhost:8000", "pk"},
         false},
        {R"({"mode":"remote","url":"http://[::1]:8000","key":"pk"})",
         {Mode::remote, "http://[::1]:8000", "pk"},
         false},
        // A paired server keeps its key pin; a pin of another type reads as none.
        {R"({"mode":"remote","url":"https://tessaro.lan:8443","key":"pk","pin":"sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})",
         {Mode::remote, "https://tessaro.lan:8443", "pk",
          "sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
         false},
        {R"({"mode":"remote","url":"https://abc.example.co","key":"pk","pin":7})",
         {Mode::remote, "https://abc.example.co", "pk"},
         false},
        // Broken settings fall back to the program's own backend, saying why.
        {"", {}, true},
        {"{not json", {}, true},
        {R"({"mode":"cloud"})", {}, true},
        {R"({"mode":"remote","url":"http://tessaro.example.org","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"http://127.0.0.1.example.org","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"https://abc.example.co","key":""})", {}, true},
        {R"({"mode":"remote","url":"https://user@abc.example.co","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"https://abc.example.co/?x=1","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"ftp://abc.example.co","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"https://abc.example.co:99999","key":"pk"})", {}, true},
        {R"({"mode":"remote","url":"https://abc.example.co","key":"p k"})", {}, true},
        {R"({"mode":"remote","url":"https://tessaro.lan","key":"pk","pin":"sha256/AAAA"})",
         {},
         true},
        {R"({"mode":"remote","url":"https://tessaro.lan","key":"pk","pin":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})",
         {},
         true},
        // A pin says whose key to trust over TLS; plain http has none to check.
        {R"({"mode":"remote","url":"http://127.0.0.2:8443","key":"pk","pin":"sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})",
         {},
         true},
    };
    for (const auto& c : cases) {
        const auto read = parse_connection(c.text);
        // A default Connection is local with no address or key, so a rejected text must not leave
        // parts of the remote setting behind.
        EXPECT_EQ(read.connection, c.expected) << c.text;
        EXPECT_EQ(!read.problem.empty(), c.problem) << c.text << ": " << read.problem;
    }
}

TEST(ConnectionSetting, TellsWhyAServerAddressIsRefused) {
    EXPECT_EQ(remote_url_problem("http://tessaro.example.org").value_or(""),
              "Die Adresse muss mit https:// beginnen (http:// nur für diesen Rechner).");
    EXPECT_EQ(remote_url_problem(""), "Bitte gib die Adresse des Servers ein.");
    EXPECT_FALSE(remote_url_problem("https://tessaro.example.org"));
    EXPECT_FALSE(remote_url_problem("http://127.0.0.2:1"));
}

// Gives each test its own scratch folder. file is computed from home, so home has to be declared
// first.
class ConnectionFile : public ::testing::Test {
protected:
    std::filesystem::path home = scratch_folder("tessaro-connection");
    std::filesystem::path file = connection_file(home);
    // Runs even after a fatal check has ended the test, so no folder is left behind.
    void TearDown() override { std::filesystem::remove_all(home); }
};

// A missing file is the normal first start and causes no complaint, unlike an existing text that
// is empty, which parse_connection reports as a problem.
TEST_F(ConnectionFile, MissingMeansLocalWithoutComplaint) {
    const auto read = read_connection(file);
    EXPECT_EQ(read.connection.mode, Mode::local);
    EXPECT_EQ(read.problem, "");
}

TEST_F(ConnectionFile, WrittenOnlyForItsOwnerAndReadBack) {
    const Connection remote{Mode::remote, "https://abc.example.co/", "pk"};
    ASSERT_EQ(write_connection(file, remote), "");
#ifndef _WIN32
    namespace fs = std::filesystem;
    // The mask keeps only the read, write and execute bits. What remains must be read and write
    // for the owner (0600), because the file contains the key.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(file.parent_path(), home / "com.veska.tessaro");
    // Written with a trailing slash, read back without it.
    EXPECT_EQ(read_connection(file).connection,
              (Connection{Mode::remote, "https://abc.example.co", "pk"}));
    const Connection paired{Mode::remote, "https://tessaro.lan:8443", "pk",
                            "sha256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
    // Saving over an existing file replaces it, and the pin survives the round trip.
    ASSERT_EQ(write_connection(file, paired), "");
    EXPECT_EQ(read_connection(file).connection, paired);

    ASSERT_EQ(write_connection(file, {}), "");
    EXPECT_EQ(read_connection(file).connection.mode, Mode::local);
}

// The address rules hold for writing as well as reading: the refused write returns a reason, and
// the file still reads as local.
TEST_F(ConnectionFile, RefusesToWriteAnUnsafeServer) {
    ASSERT_EQ(write_connection(file, {}), "");
    EXPECT_NE(write_connection(file, {Mode::remote, "http://tessaro.example.org", "pk"}), "");
    EXPECT_EQ(read_connection(file).connection.mode, Mode::local);
}

TEST_F(ConnectionFile, TheStoreKeepsWhatWasStoredAndARefusedSaveChangesNothing) {
    // An ofstream does not create missing folders, so the parent has to exist before the broken
    // text is written.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{kaputt";
    // Reads the file on construction. The stream above is a temporary and already closed, so its
    // text is on disk by now. The broken file gives a local setting along with a problem.
    ConnectionStore store(file);
    EXPECT_EQ(store.setting().mode, Mode::local);
    EXPECT_NE(store.problem(), "");

    ASSERT_EQ(store.save({Mode::remote, "https://abc.example.co/", "pk"}), "");
    EXPECT_EQ(store.setting(), (Connection{Mode::remote, "https://abc.example.co", "pk"}));
    // The refused save must leave the setting of the save before it in place, not fall back to
    // local.
    EXPECT_NE(store.save({Mode::remote, "http://tessaro.example.org", "pk"}), "");
    EXPECT_EQ(store.setting(), (Connection{Mode::remote, "https://abc.example.co", "pk"}));
}
