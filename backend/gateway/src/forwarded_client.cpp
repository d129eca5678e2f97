/*
 * Works out which address a request counts under: the socket's peer, or the last X-Forwarded-For
 * entry when that peer is a listed proxy.
 */
#include "forwarded_client.h"

#include <algorithm>

namespace tessaro::gateway {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An IPv4 or IPv6 address as a proxy writes it; anything else is not taken as a client.
bool looks_like_address(std::string_view s) {
    if (s.empty() || s.size() > 45) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == '.' || c == ':';
    });
}

}  // namespace

bool is_trusted_proxy(const std::string& peer, const std::vector<std::string>& trusted_proxies) {
    // Peers are compared as text, so a proxy must be listed exactly as the socket reports its
    // address.
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), peer) != trusted_proxies.end();
}

std::string forwarded_client(const std::string& peer, std::string_view forwarded_for,
                             const std::vector<std::string>& trusted_proxies) {
    if (!is_trusted_proxy(peer, trusted_proxies)) return peer;
    const auto comma = forwarded_for.rfind(',');
    // Earlier entries may come from the caller, so only the text after the last comma counts.
    // Without a comma the whole header is taken.
    const auto last =
        trimmed(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
    // A missing header or a malformed entry falls back to the proxy's own address, so the result
    // is never an empty entry.
    return looks_like_address(last) ? std::string(last) : peer;
}

}  // namespace tessaro::gateway
