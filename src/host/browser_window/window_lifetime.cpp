#include "host/browser_window/window_lifetime.h"

namespace tessaro::host {

LifetimeDecision decide_lifetime(LifetimeEvent event, const LifetimeFacts& facts) {
    if (facts.browser_running || facts.pages_connected > 0) return {};
    if (event == LifetimeEvent::page_left)
        return {LifetimeVerdict::end_unless_a_page_connects, kReconnectWait};
    // The browser that showed our pages is gone, and they with it.
    if (facts.page_ever_connected) return {LifetimeVerdict::end_now, {}};
    // It ended before any page came: it handed the window to a browser already running,
    // or it failed; a page that is on its way still gets its host.
    return {LifetimeVerdict::end_unless_a_page_connects, kFirstPageWait};
}

}  // namespace tessaro::host
