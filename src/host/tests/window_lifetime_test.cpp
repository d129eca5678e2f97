#include "host/browser_window/window_lifetime.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro::host {
namespace {

struct Case {
    std::string name;
    LifetimeEvent event;
    LifetimeFacts facts;
    LifetimeVerdict verdict;
    std::chrono::seconds within{0};
};

TEST(WindowLifetime, EndsWithItsWindowAndWaitsForPagesOfAHandedOverOne) {
    using enum LifetimeEvent;
    using enum LifetimeVerdict;
    const Case cases[] = {
        {"window closed: browser gone after its page had connected",
         browser_ended,
         {false, true, 0},
         end_now},
        {"browser gone before any page came: handed over, or failed",
         browser_ended,
         {false, false, 0},
         end_unless_a_page_connects,
         kFirstPageWait},
        {"browser gone while a page in another browser is connected",
         browser_ended,
         {false, true, 1},
         keep_serving},
        {"last page left after the browser had gone: maybe a reload",
         page_left,
         {false, true, 0},
         end_unless_a_page_connects,
         kReconnectWait},
        {"a page left while others stay", page_left, {false, true, 1}, keep_serving},
        {"a page left while the browser runs", page_left, {true, true, 0}, keep_serving},
    };
    for (const auto& c : cases) {
        const auto decision = decide_lifetime(c.event, c.facts);
        EXPECT_EQ(decision.verdict, c.verdict) << c.name;
        EXPECT_EQ(decision.within, c.within) << c.name;
    }
}

}  // namespace
}  // namespace tessaro::host
