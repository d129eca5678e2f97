#include "host/system/link_filter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tessaro::host {

bool is_external_link(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.substr(0, 2) == "//";
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

}  // namespace tessaro::host
