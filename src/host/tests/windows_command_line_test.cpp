#include "host/browser_window/windows_command_line.h"

#include <gtest/gtest.h>

namespace tessaro::host {
namespace {

struct QuoteCase {
    std::string argument;
    std::string written;
};

TEST(WindowsCommandLine, QuotesEachArgumentSoTheParserReadsItBack) {
    const QuoteCase cases[] = {
        {"--no-first-run", "--no-first-run"},
        {"", "\"\""},
        {"C:\\Program Files\\Edge\\msedge.exe", "\"C:\\Program Files\\Edge\\msedge.exe\""},
        {"C:\\plain\\path\\", "C:\\plain\\path\\"},
        {"C:\\Users\\Jörg Groß\\AppData\\", "\"C:\\Users\\Jörg Groß\\AppData\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"--app=file:///C:/Users/a b/launch.html", "\"--app=file:///C:/Users/a b/launch.html\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_windows_argument(c.argument), c.written) << c.argument;
}

TEST(WindowsCommandLine, JoinsProgramAndArgumentsWithSpaces) {
    EXPECT_EQ(
        windows_command_line("C:\\Edge dir\\msedge.exe", {"--app=x", "--user-data-dir=C:\\a b"}),
        "\"C:\\Edge dir\\msedge.exe\" --app=x \"--user-data-dir=C:\\a b\"");
}

}  // namespace
}  // namespace tessaro::host
