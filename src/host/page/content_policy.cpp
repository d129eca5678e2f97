#include "host/page/content_policy.h"

#include <regex>

#include "host/connection/connection_setting.h"

namespace tessaro::host {

std::string content_security_policy(std::string_view backend_url) {
    static const std::regex origin(
        R"(^(https?)://([A-Za-z0-9.\-]+|\[[0-9a-fA-F:.]+\])(:[0-9]+)?$)");
    std::string policy = "connect-src 'self'";
    const auto url = normalized_url(backend_url);
    std::smatch m;
    if (!std::regex_match(url, m, origin)) return policy;
    const std::string ws = m[1].str() == "https" ? "wss://" : "ws://";
    return policy + " " + url + " " + ws + m[2].str() + m[3].str();
}

}  // namespace tessaro::host
