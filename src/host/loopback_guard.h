#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::host {

// The browser window reaches the host on a loopback port that every local program
// and every web page the user opens can also reach. These rules keep the bridge to
// the app window the host opened itself.

// The app's address as the host hands it to the browser; the token rides in the
// fragment, which the browser never sends to any server.
std::string app_address(unsigned short port, std::string_view token);

// The bridge's WebSocket path; the page passes its token as `?token=`.
inline constexpr std::string_view kBridgePath = "/bridge";

// A "Host" header naming this server: 127.0.0.1 or localhost with our port. Any other
// name could be a rebound DNS name of a foreign site.
bool is_own_host(std::string_view host, unsigned short port);

// An "Origin" of the app's own pages.
bool is_own_origin(std::string_view origin, unsigned short port);

// The token a request target carries as `?token=`; empty when none.
std::string token_in_target(std::string_view target);

// Compares without stopping at the first difference.
bool same_token(std::string_view given, std::string_view expected);

struct BridgeRequest {
    std::string_view target;  // path and query of the upgrade request
    std::string_view host;
    std::optional<std::string_view> origin;
};

// Why a WebSocket upgrade is refused, or nullopt when it comes from our app window.
// Every window gets its own token; any of them admits.
std::optional<std::string> bridge_refusal(const BridgeRequest& request,
                                          const std::vector<std::string>& tokens,
                                          unsigned short port);
std::optional<std::string> bridge_refusal(const BridgeRequest& request, std::string_view token,
                                          unsigned short port);

// Plain HTTP: only reading the UI's files, only under our own name.
enum class UiRequestVerdict { serve, wrong_host, wrong_method };
UiRequestVerdict judge_ui_request(std::string_view method, std::string_view host,
                                  unsigned short port);

// A second start asks the running host for a new window: a POST under our own name
// with a header web pages cannot send without a preflight the host never grants, and
// without any Origin (only other programs send it, never a web page).
inline constexpr std::string_view kOpenWindowPath = "/open-window";
inline constexpr std::string_view kOpenWindowHeader = "X-Tessaro-Open-Window";
bool is_open_window_request(std::string_view method, std::string_view target, std::string_view host,
                            std::optional<std::string_view> origin, bool has_open_header,
                            unsigned short port);

}  // namespace tessaro::host
