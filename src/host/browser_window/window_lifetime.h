#pragma once

#include <chrono>
#include <cstddef>

namespace tessaro::host {

// When the browser-window host ends. It ends with its window, but the browser process it
// started is not always that window: a browser already running with Tessaro's profile (left
// by a host that crashed) takes the window over and the started process ends at once. Then
// the host lives on for the pages that connect to it, instead of leaving a window behind
// whose program is gone.

enum class LifetimeEvent { browser_ended, page_left };

struct LifetimeFacts {
    bool browser_running = false;      // the browser process this host started
    bool page_ever_connected = false;  // a page of this host had its bridge at some point
    std::size_t pages_connected = 0;
};

enum class LifetimeVerdict { keep_serving, end_now, end_unless_a_page_connects };

struct LifetimeDecision {
    LifetimeVerdict verdict = LifetimeVerdict::keep_serving;
    // For end_unless_a_page_connects: how long a page has to connect.
    std::chrono::seconds within{0};
};

// Long enough for a browser to open a window and load the page on a slow machine.
inline constexpr std::chrono::seconds kFirstPageWait{30};
// Long enough for a reloading page to connect again.
inline constexpr std::chrono::seconds kReconnectWait{5};

LifetimeDecision decide_lifetime(LifetimeEvent event, const LifetimeFacts& facts);

}  // namespace tessaro::host
