#pragma once

#include <string>
#include <string_view>

namespace tessaro::host {

// The window's connect-src policy: its own origin plus the backend's http(s)
// origin and the matching ws(s) origin for realtime. An address that is not a
// plain http(s) base address adds nothing, so it cannot widen the policy.
std::string content_security_policy(std::string_view backend_url);

}  // namespace tessaro::host
