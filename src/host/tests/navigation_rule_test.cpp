/*
 * Checks where an address may go when the window is asked to open it, and which pages may use the
 * bridge. decide_navigation chooses between staying in the window, handing the address to the
 * system and refusing it. is_app_page is stricter, so a page that may be shown does not gain the
 * bridge by that.
 */
#include <gtest/gtest.h>

#include "host/page/navigation_rule.h"

using tessaro::host::decide_navigation;
using tessaro::host::is_app_page;
using tessaro::host::Navigation;

TEST(NavigationRule, TheWindowShowsOnlyTheAppAndWhatTheAppMakes) {
    const std::pair<const char*, Navigation> cases[] = {
        {"tessaro://app/index.html", Navigation::stay},
        {"tessaro://app/checkin/session/42", Navigation::stay},
        {"about:blank", Navigation::stay},
        {"about:srcdoc", Navigation::stay},
        {"blob:tessaro://app/6b1f0c2e-8e53-4a8b-9a4e-1c2d3e4f5a6b", Navigation::stay},
        {"https://example.org/", Navigation::open_externally},
        {"http://127.0.0.1:54321/auth/v1/verify", Navigation::open_externally},
        {"mailto:vorstand@example.org", Navigation::open_externally},
        {"tel:+4930123456", Navigation::open_externally},
        {"blob:https://example.org/6b1f0c2e", Navigation::refuse},
        {"tessaro://other/index.html", Navigation::refuse},
        {"tessaro://app.example.org/", Navigation::refuse},
        {"tessaro://app", Navigation::refuse},
        {"data:text/html,<script>x</script>", Navigation::refuse},
        {"file:///etc/passwd", Navigation::refuse},
        {"javascript:alert(1)", Navigation::refuse},
        {"about:config", Navigation::refuse},
        {"tessaro://app/\nhttps://example.org", Navigation::refuse},
        {"", Navigation::refuse},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(decide_navigation(uri), expected) << uri;
}

// about:blank may stay in the window according to the table above, yet gets no answer from the
// bridge, because its address does not show that the app made it.
TEST(NavigationRule, TheBridgeAnswersAppPagesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"tessaro://app/index.html", true},
        {"tessaro://app/members", true},
        {"about:blank", false},
        {"https://example.org/", false},
        {"tessaro://appx/", false},
        {"data:text/html,x", false},
        {"", false},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(is_app_page(uri), expected) << uri;
}
