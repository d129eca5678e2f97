#pragma once

#include <chrono>
#include <map>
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

// A window's token admits for as long as the host runs once its page has connected (the
// page reloads), or when the user was handed it; one no page has used yet expires soon, so
// tokens nobody collects do not pile up as keys to the bridge.
inline constexpr std::chrono::minutes kUnusedTokenLife{3};
struct WindowToken {
    std::string value;
    std::chrono::steady_clock::time_point issued;
    bool kept = false;
};
bool token_is_live(const WindowToken& token, std::chrono::steady_clock::time_point now);
std::vector<std::string> live_tokens(const std::vector<WindowToken>& tokens,
                                     std::chrono::steady_clock::time_point now);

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

// Any local user can reach the port, and any of them may hold it when the host is gone.
// So the hand-over proves in both directions that the other side knows the secret in the
// data folder's owner-only file, without ever sending it: the caller signs a fresh claim
// bound to the port it asks and the time, the host signs its answer to that claim. What a
// stranger holding the port learns from a claim opens no window anywhere else, nor later.
inline constexpr std::string_view kOpenWindowProofHeader = "X-Tessaro-Window-Proof";
inline constexpr std::chrono::seconds kOpenWindowClaimLife{60};

struct OpenWindowClaim {
    long long issued_at = 0;  // seconds since 1970
    std::string nonce;        // hex
    std::string proof;        // hex HMAC of open_window_claim_text
};

// What the caller signs, and what the host signs in return.
std::string open_window_claim_text(unsigned short port, long long issued_at,
                                   std::string_view nonce);
std::string open_window_answer_text(unsigned short port, std::string_view nonce);

// The claim as the request header carries it: "<issued_at>.<nonce>.<proof>".
std::string open_window_header(const OpenWindowClaim& claim);
std::optional<OpenWindowClaim> parse_open_window_header(std::string_view value);

// Why the host refuses a claim (German), or nullopt. `expected_proof` is the host's own
// signature of the claim's text; `seen` holds the nonces of claims already taken, by time.
std::optional<std::string> open_window_refusal(const OpenWindowClaim& claim,
                                               std::string_view expected_proof, long long now,
                                               const std::map<std::string, long long>& seen);

// Drops the nonces of claims too old to be taken anyway.
void forget_old_claims(std::map<std::string, long long>& seen, long long now);

}  // namespace tessaro::host
