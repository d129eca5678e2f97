#include "host/page/page_connection.h"

#include <regex>

#include "host/page/content_policy.h"

namespace tessaro::host {
namespace {

bool is_loopback_http(const std::string& url) {
    static const std::regex loopback(R"(^http://127\.0\.0\.1:[0-9]{1,5}$)");
    return std::regex_match(url, loopback);
}

bool local_without_address(const Connection& connection) {
    return connection.mode == Connection::Mode::local && connection.url.empty();
}

}  // namespace

PageConnection page_connection(const Connection& current, const std::string& upcoming_url) {
    PageConnection page{current, ""};
    const auto upcoming = normalized_url(upcoming_url);
    if (local_without_address(current) && is_loopback_http(upcoming)) page.upcoming_url = upcoming;
    return page;
}

std::string page_content_policy(const PageConnection& page) {
    return content_security_policy(page.connection.url.empty() ? page.upcoming_url
                                                               : page.connection.url);
}

PageFollows how_page_follows(const PageConnection& loaded, const Connection& now) {
    if (loaded.connection == now) return PageFollows::as_it_is;
    if (local_without_address(loaded.connection) && !loaded.upcoming_url.empty() &&
        now.mode == Connection::Mode::local && normalized_url(now.url) == loaded.upcoming_url)
        return PageFollows::takes_over;
    return PageFollows::reloads;
}

}  // namespace tessaro::host
