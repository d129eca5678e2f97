#pragma once

#include <string>
#include <string_view>

namespace tessaro::host {

// The window's connect-src policy: its own origin plus the backend origins the
// UI build names in host-policy.json ({"connectSrc": [...]}). Entries that are
// not plain http(s)/ws(s) origins are dropped, so the file cannot widen the
// policy to arbitrary sources.
std::string content_security_policy(std::string_view host_policy_json);

}  // namespace tessaro::host
