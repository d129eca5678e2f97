#include "host/page/navigation_rule.h"

#include <algorithm>

#include "host/system/link_filter.h"

namespace tessaro::host {
namespace {

constexpr std::string_view kAppPrefix = "tessaro://app/";

bool has_control_characters(std::string_view uri) {
    return std::any_of(uri.begin(), uri.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

bool is_app_page(std::string_view uri) {
    return !has_control_characters(uri) && uri.substr(0, kAppPrefix.size()) == kAppPrefix;
}

Navigation decide_navigation(std::string_view uri) {
    if (is_app_page(uri)) return Navigation::stay;
    // The printed report's frame and the CSV download are documents the app makes itself.
    if (uri == "about:blank" || uri == "about:srcdoc") return Navigation::stay;
    constexpr std::string_view blob = "blob:";
    if (uri.substr(0, blob.size()) == blob && is_app_page(uri.substr(blob.size())))
        return Navigation::stay;
    if (is_external_link(uri)) return Navigation::open_externally;
    return Navigation::refuse;
}

}  // namespace tessaro::host
