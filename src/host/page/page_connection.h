#pragma once

#include <string>

#include "host/connection/connection_setting.h"

namespace tessaro::host {

// What a page is given when it loads: the connection in use and, while the program's own
// backend is being started on an address already chosen, that address. The page's content
// policy names the address from the start, so once the backend answers there the page takes
// the connection as it is and is not loaded again (on a busy machine the second load took
// half a second).
struct PageConnection {
    Connection connection;
    std::string upcoming_url;  // only for a local connection still without an address

    bool operator==(const PageConnection&) const = default;
};

// `upcoming_url` is kept only for a local connection without an address, and only when it is
// a plain loopback http address, where the own backend always listens.
PageConnection page_connection(const Connection& current, const std::string& upcoming_url);

// The content policy of a page given `page`: the backend it is connected to, or the one it
// may take once that answers.
std::string page_content_policy(const PageConnection& page);

// What a page loaded with `loaded` does once the connection is `now`.
enum class PageFollows {
    as_it_is,    // it is already on that connection
    takes_over,  // the own backend answers where the page was told it would
    reloads,     // anything else: a new document with the new connection and its policy
};
PageFollows how_page_follows(const PageConnection& loaded, const Connection& now);

}  // namespace tessaro::host
