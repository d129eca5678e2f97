#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tessaro::gateway {

// The app's own origin is always allowed; tests add theirs.
inline constexpr const char* kAppOrigin = "tessaro://app";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class CorsPolicy {
public:
    explicit CorsPolicy(std::vector<std::string> extra_origins);
    bool allows(const std::string& origin) const;
    // Headers for an actual response (empty when the origin is not allowed).
    HeaderList response_headers(const std::string& origin) const;
    // Headers for a preflight answer (empty when the origin is not allowed).
    HeaderList preflight_headers(const std::string& origin) const;

private:
    std::vector<std::string> origins_;
};

std::vector<std::string> split_origins(const std::string& comma_separated);

// A link target after confirming an address: only within an allowed origin, so a
// confirmation link cannot send users elsewhere.
bool is_allowed_redirect(const CorsPolicy& policy, const std::string& url);

}  // namespace tessaro::gateway
