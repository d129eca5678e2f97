/*
 * Covers the small local page that sends a browser on to the app's address. file_url turns its
 * path into an address, launch_file_name and is_launch_file_name make and recognise its name, and
 * launch_page writes its content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/browser_window/launch_page.h"

using namespace tessaro;

// Encoding works on UTF-8 bytes, so ö becomes %C3%B6. A colon survives just in a drive letter: C:/
// gains a leading slash, while the one in /tmp/c:d becomes %3A.
TEST(LaunchPage, FileAddressesEncodeEveryByteAPathMayHold) {
    struct Case {
        const char* path;
        const char* url;
    };
    const std::vector<Case> cases{
        {"/home/anna/.local/share/com.veska.tessaro/browser-launch/launch-0a1b.html",
         "file:///home/anna/.local/share/com.veska.tessaro/browser-launch/launch-0a1b.html"},
        {"/home/Jörg Müller/x.html", "file:///home/J%C3%B6rg%20M%C3%BCller/x.html"},
        {"/tmp/a#b?c%d&e;f'g\"h", "file:///tmp/a%23b%3Fc%25d%26e%3Bf%27g%22h"},
        {"C:/Users/Anna/AppData/Local/x.html", "file:///C:/Users/Anna/AppData/Local/x.html"},
        {"/tmp/c:d", "file:///tmp/c%3Ad"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::file_url(c.path), c.url) << c.path;
}

// The whole name must match, so a temporary file ending in .html.tmp or a name with something in
// front is not taken for a launch page.
TEST(LaunchPage, RecognisesOnlyItsOwnFileNames) {
    EXPECT_EQ(host::launch_file_name("0a1b2c"), "launch-0a1b2c.html");
    struct Case {
        const char* name;
        bool ours;
    };
    const std::vector<Case> cases{
        {"launch-0a1b2c.html", true},    {"launch-.html", false},     {"launch-0A1B.html", false},
        {"launch-0a1b.html.tmp", false}, {"launch-../x.html", false}, {"browser-port", false},
        {"xlaunch-0a1b.html", false},    {"launch-0a1b.htm", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host::is_launch_file_name(c.name), c.ours) << c.name;
}

TEST(LaunchPage, ReplacesItselfWithTheAppAndHoldsNothingElse) {
    const auto page = host::launch_page("http://127.0.0.1:47615/#token=3f9a");
    EXPECT_NE(
        page.find("<script>location.replace(\"http://127.0.0.1:47615/#token=3f9a\");</script>"),
        std::string::npos)
        << page;
    // First and last find agree only if there is a single match, which also rules out links to
    // other web resources.
    EXPECT_EQ(page.find("http"), page.rfind("http")) << "the address stands in it once";

    // Nothing in an address can end the script string or the element.
    const auto hostile = host::launch_page("x\");</script><script>alert(1)//\\");
    EXPECT_EQ(hostile.find("</script><script>alert"), std::string::npos) << hostile;
    EXPECT_NE(hostile.find("x\\u0022);\\u003c/script\\u003e\\u003cscript\\u003ealert(1)//\\u005c"),
              std::string::npos)
        << hostile;
}
