#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::gateway {

// Behind a reverse proxy every connection comes from the proxy, so the per-client limits
// (the door's wrong-PIN throttle, sign-up limits, the pool's fair share) would treat all
// callers as one. The proxy appends the address it took the request from to
// X-Forwarded-For; that last entry names the client, but only when the peer is a proxy the
// gateway was told to trust. Anyone else's header is ignored: callers could write it.
std::string forwarded_client(const std::string& peer, std::string_view forwarded_for,
                             const std::vector<std::string>& trusted_proxies);

bool is_trusted_proxy(const std::string& peer, const std::vector<std::string>& trusted_proxies);

}  // namespace tessaro::gateway
