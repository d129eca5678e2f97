#include "host/loopback_guard.h"

#include <algorithm>
#include <cctype>

namespace tessaro::host {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

std::string app_address(unsigned short port, std::string_view token) {
    return "http://127.0.0.1:" + std::to_string(port) + "/#token=" + std::string(token);
}

bool is_own_host(std::string_view host, unsigned short port) {
    const auto suffix = std::string(":").append(std::to_string(port));
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix)
        return false;
    const auto name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || equals_ignoring_case(name, "localhost");
}

bool is_own_origin(std::string_view origin, unsigned short port) {
    constexpr std::string_view scheme = "http://";
    return origin.substr(0, scheme.size()) == scheme &&
           is_own_host(origin.substr(scheme.size()), port);
}

std::string token_in_target(std::string_view target) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return "";
    auto query = target.substr(q + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto part = query.substr(0, amp);
        constexpr std::string_view key = "token=";
        if (part.substr(0, key.size()) == key) return std::string(part.substr(key.size()));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return "";
}

bool same_token(std::string_view given, std::string_view expected) {
    // The length of a token is no secret; its characters are.
    if (expected.empty() || given.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return diff == 0;
}

std::optional<std::string> bridge_refusal(const BridgeRequest& request,
                                          const std::vector<std::string>& tokens,
                                          unsigned short port) {
    if (path_of(request.target) != kBridgePath) return "unbekannter Pfad";
    if (!is_own_host(request.host, port)) return "fremder Host";
    if (!request.origin || !is_own_origin(*request.origin, port)) return "fremde Herkunft";
    const auto given = token_in_target(request.target);
    bool known = false;
    // Compared with all of them, so the time taken tells nothing about which matched.
    for (const auto& token : tokens) known = same_token(given, token) || known;
    if (!known) return "Schlüssel fehlt oder falsch";
    return std::nullopt;
}

std::optional<std::string> bridge_refusal(const BridgeRequest& request, std::string_view token,
                                          unsigned short port) {
    return bridge_refusal(request, std::vector<std::string>{std::string(token)}, port);
}

UiRequestVerdict judge_ui_request(std::string_view method, std::string_view host,
                                  unsigned short port) {
    if (!is_own_host(host, port)) return UiRequestVerdict::wrong_host;
    if (method != "GET" && method != "HEAD") return UiRequestVerdict::wrong_method;
    return UiRequestVerdict::serve;
}

bool is_open_window_request(std::string_view method, std::string_view target, std::string_view host,
                            std::optional<std::string_view> origin, bool has_open_header,
                            unsigned short port) {
    return method == "POST" && target == kOpenWindowPath && is_own_host(host, port) && !origin &&
           has_open_header;
}

}  // namespace tessaro::host
