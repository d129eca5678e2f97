/*
 * Checks which link addresses may be handed to the system.
 */
#include <gtest/gtest.h>

#include "host/system/link_filter.h"

// Schemes match in any case, web addresses need the "//" and mailto needs something after the
// colon. A line break spoils the whole address, even behind a valid beginning.
TEST(LinkFilter, OnlyWebMailAndPhoneAddressesLeaveTheWindow) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/satzung.pdf", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:vorstand@example.org", true},
        {"tel:+4930123456", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tessaro://app/index.html", false},
        {"smb://server/share", false},
        {"vbscript:msgbox", false},
        {"data:text/html,<b>x</b>", false},
        {"https:example.org", false},
        {"mailto:", false},
        {"/relative/path", false},
        {"", false},
        {"https://example.org/\nfile:///etc", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(tessaro::host::is_external_link(url), allowed) << url;
}
