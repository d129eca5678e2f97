#include "host/browser_window/loopback_guard.h"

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

bool is_hex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

constexpr std::size_t kNonceLength = 32;  // 16 random bytes
constexpr std::size_t kProofLength = 64;  // HMAC-SHA-256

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

bool token_is_live(const WindowToken& token, std::chrono::steady_clock::time_point now) {
    return token.kept || now - token.issued < kUnusedTokenLife;
}

std::vector<std::string> live_tokens(const std::vector<WindowToken>& tokens,
                                     std::chrono::steady_clock::time_point now) {
    std::vector<std::string> live;
    for (const auto& token : tokens)
        if (token_is_live(token, now)) live.push_back(token.value);
    return live;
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

std::string open_window_claim_text(unsigned short port, long long issued_at,
                                   std::string_view nonce) {
    return "tessaro-open-window|" + std::to_string(port) + "|" + std::to_string(issued_at) + "|" +
           std::string(nonce);
}

std::string open_window_answer_text(unsigned short port, std::string_view nonce) {
    return "tessaro-window-opened|" + std::to_string(port) + "|" + std::string(nonce);
}

std::string open_window_header(const OpenWindowClaim& claim) {
    return std::to_string(claim.issued_at) + "." + claim.nonce + "." + claim.proof;
}

std::optional<OpenWindowClaim> parse_open_window_header(std::string_view value) {
    const auto first = value.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = value.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto time = value.substr(0, first);
    const auto nonce = value.substr(first + 1, second - first - 1);
    const auto proof = value.substr(second + 1);
    if (time.empty() || time.size() > 12 ||
        !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (nonce.size() != kNonceLength || !is_hex(nonce) || proof.size() != kProofLength ||
        !is_hex(proof))
        return std::nullopt;
    return OpenWindowClaim{std::stoll(std::string(time)), std::string(nonce), std::string(proof)};
}

std::optional<std::string> open_window_refusal(const OpenWindowClaim& claim,
                                               std::string_view expected_proof, long long now,
                                               const std::map<std::string, long long>& seen) {
    if (!same_token(claim.proof, expected_proof)) return "Nachweis fehlt oder falsch";
    const auto age = now - claim.issued_at;
    if (age > kOpenWindowClaimLife.count() || -age > kOpenWindowClaimLife.count())
        return "Anfrage abgelaufen";
    if (seen.count(claim.nonce)) return "Anfrage schon einmal gestellt";
    return std::nullopt;
}

void forget_old_claims(std::map<std::string, long long>& seen, long long now) {
    // A claim is refused by its age after twice its life, so its nonce is no longer needed.
    std::erase_if(seen, [now](const auto& entry) {
        return now - entry.second > 2 * kOpenWindowClaimLife.count();
    });
}

}  // namespace tessaro::host
