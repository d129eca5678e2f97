#pragma once

#include <string>

namespace tessaro::shell {

// The page side of the host bridge: `window.__TESSARO_HOST__` with invoke/listen,
// plus the click handler that hands new-window links to the system. It posts
// JSON messages ({kind: "invoke"|"listen"|"unlisten"|"open", ...}) to the
// script message handler named kMessageHandler.
inline constexpr const char* kMessageHandler = "tessaro";

const std::string& bridge_script();

// Function bodies the host calls in the page with named arguments
// (never spliced into script text, so answers cannot run as code).
inline constexpr const char* kAnswerFunction =
    "window.__TESSARO_HOST__.__answer(id, ok === 1, JSON.parse(value));";
inline constexpr const char* kEmitFunction =
    "window.__TESSARO_HOST__.__emit(event, JSON.parse(payload));";

}  // namespace tessaro::shell
