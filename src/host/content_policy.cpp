/*
 * Builds the window's connect-src directive from a JSON text; broken JSON or a missing list leaves
 * just 'self'.
 */
#include "host/content_policy.h"

#include <regex>

#include <nlohmann/json.hpp>

namespace tessaro::host {

std::string content_security_policy(std::string_view host_policy_json) {
    // No space, semicolon or path gets through this pattern, so an entry adds one source and
    // cannot start another directive.
    static const std::regex origin(R"(^(https?|wss?)://[A-Za-z0-9.\-\[\]:*]+$)");
    std::string policy = "connect-src 'self'";
    const auto parsed = nlohmann::json::parse(host_policy_json, nullptr, false);
    if (parsed.is_object() && parsed.contains("connectSrc") && parsed["connectSrc"].is_array()) {
        for (const auto& entry : parsed["connectSrc"]) {
            if (!entry.is_string()) continue;
            const auto value = entry.get<std::string>();
            if (std::regex_match(value, origin)) policy += " " + value;
        }
    }
    return policy;
}

}  // namespace tessaro::host
