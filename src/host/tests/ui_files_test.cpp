#include <gtest/gtest.h>

#include <fstream>

#include "host/page/ui_files.h"
#include "scratch_folder.h"

using namespace tessaro::host;
namespace fs = std::filesystem;

class UiFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The build sits in a folder of its own, beside a file it must never serve.
        outside = scratch_folder("tessaro-ui");
        root = outside / "dist";
        fs::create_directories(root / "assets");
        write(root / "index.html");
        write(root / "assets" / "app.js");
        write(root / "assets" / "Schrift Ä.woff2");
        write(outside / "secret.txt");
    }
    void TearDown() override { fs::remove_all(outside); }
    static void write(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path outside;
    fs::path root;
};

TEST_F(UiFiles, ServesBuildFilesAndFallsBackToTheEntryDocument) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"/assets/Schrift%20%C3%84.woff2", "assets/Schrift Ä.woff2"},
        {"/members/pending", "index.html"},
        {"/checkin/session/4f1c?x=1", "index.html"},
        {"//assets//app.js", "assets/app.js"},
    };
    for (const auto& [request, file] : cases) {
        const auto found = resolve_ui_file(root, request);
        ASSERT_TRUE(found) << request;
        EXPECT_EQ(found->path, root / file) << request;
    }
    EXPECT_EQ(resolve_ui_file(root, "/assets/app.js")->mime_type, "text/javascript; charset=utf-8");
}

TEST_F(UiFiles, RefusesPathsLeavingTheBuild) {
    // Drive letters, backslashes and their encoded forms name other places on Windows; on
    // every system they get nothing, not even the entry document.
    for (const char* request :
         {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
          "/assets/%2E%2E/%2E%2E/secret.txt", "/a%00b", "/bad%zz", "/..\\secret.txt",
          "/C:../windows/win.ini", "/c:../x", "/D:/x", "/%43%3A../x", "/C%3A../secret.txt",
          "/..%5c..%5cx", "/%2e%2e/x", "/assets/C:app.js", "/assets/app.js:stream",
          "/%5C%5Cserver%5Cshare%5Cx", "/C:", "/assets/..%5Csecret.txt"})
        EXPECT_FALSE(resolve_ui_file(root, request)) << request;
}
