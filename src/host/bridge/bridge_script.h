#pragma once

#include <string>
#include <string_view>

#include "host/page/page_connection.h"

namespace tessaro::shell {

// The page side of the host bridge: `window.__TESSARO_HOST__` with invoke/listen,
// plus the click handler that hands new-window links to the system. It sends JSON
// messages ({kind: "invoke"|"listen"|"unlisten"|"open", ...}) that the bridge core
// reads (host/bridge/bridge_core.h).

// For the GTK window: messages go to the script message handler named
// kMessageHandler; answers come back through the function bodies below.
inline constexpr const char* kMessageHandler = "tessaro";
const std::string& bridge_script();

// For the browser window: messages travel both ways over a WebSocket to the host
// that served the page; downloads are handed to the host as well.
const std::string& websocket_bridge_script();

// Function bodies the host calls in the page with named arguments
// (never spliced into script text, so answers cannot run as code).
inline constexpr const char* kAnswerFunction =
    "window.__TESSARO_HOST__.__answer(id, ok === 1, JSON.parse(value));";
inline constexpr const char* kEmitFunction =
    "window.__TESSARO_HOST__.__emit(event, JSON.parse(payload));";

// Hands the page its backend connection before its own scripts run, as
// `window.__TESSARO_CONNECTION__`. A page loaded while the own backend starts at its upcoming
// address takes the connection once the backend answers there and then fires
// "tessaro:connection-taken" on the window. With a protocol given, only pages of that
// protocol get it. Runs after the bridge script.
std::string connection_script(const host::PageConnection& page, std::string_view only_on_protocol);

}  // namespace tessaro::shell
