#include <gtest/gtest.h>

#include "host/page/page_connection.h"

using namespace tessaro::host;

namespace {

const Connection kStarting{Connection::Mode::local, "", ""};
const Connection kLocal{Connection::Mode::local, "http://127.0.0.1:54321", "pk_local"};
const Connection kServer{Connection::Mode::remote, "https://verein.example.de", "pk_server"};

}  // namespace

TEST(PageConnection, OnlyAStartingOwnBackendHasAnUpcomingAddress) {
    struct Case {
        const char* what;
        Connection current;
        const char* upcoming;
        const char* kept;
    };
    const Case cases[] = {
        {"own backend starting", kStarting, "http://127.0.0.1:54321", "http://127.0.0.1:54321"},
        {"written another way", kStarting, "HTTP://127.0.0.1:54321/", "http://127.0.0.1:54321"},
        {"port not chosen yet", kStarting, "", ""},
        {"own backend answers", kLocal, "http://127.0.0.1:54321", ""},
        {"a server", kServer, "http://127.0.0.1:54321", ""},
        {"not loopback", kStarting, "http://192.0.2.7:54321", ""},
        {"a name for loopback", kStarting, "http://localhost:54321", ""},
        {"https", kStarting, "https://127.0.0.1:54321", ""},
        {"no port", kStarting, "http://127.0.0.1", ""},
        {"more than an origin", kStarting, "http://127.0.0.1:54321/rest/v1", ""},
        {"policy text", kStarting, "http://127.0.0.1:54321 https://x.org", ""},
    };
    for (const auto& c : cases) {
        const auto page = page_connection(c.current, c.upcoming);
        EXPECT_EQ(page.connection, c.current) << c.what;
        EXPECT_EQ(page.upcoming_url, c.kept) << c.what;
    }
}

TEST(PageConnection, PolicyNamesTheBackendInUseOrTheUpcomingOne) {
    EXPECT_EQ(page_content_policy(page_connection(kStarting, "http://127.0.0.1:54321")),
              "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321");
    EXPECT_EQ(page_content_policy(page_connection(kStarting, "")), "connect-src 'self'");
    EXPECT_EQ(page_content_policy(page_connection(kLocal, "")),
              "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321");
    EXPECT_EQ(page_content_policy(page_connection(kServer, "http://127.0.0.1:54321")),
              "connect-src 'self' https://verein.example.de wss://verein.example.de");
}

TEST(PageConnection, APageTakesOverOnlyTheAddressItsPolicyNamed) {
    const auto waiting = page_connection(kStarting, "http://127.0.0.1:54321");
    const Connection elsewhere{Connection::Mode::local, "http://127.0.0.1:54399", "pk_local"};
    struct Case {
        const char* what;
        PageConnection loaded;
        Connection now;
        PageFollows follows;
    };
    const Case cases[] = {
        {"answers where expected", waiting, kLocal, PageFollows::takes_over},
        {"still starting", waiting, kStarting, PageFollows::as_it_is},
        {"answers on another port", waiting, elsewhere, PageFollows::reloads},
        {"a server was chosen meanwhile", waiting, kServer, PageFollows::reloads},
        {"no address was known at load", page_connection(kStarting, ""), kLocal,
         PageFollows::reloads},
        {"already on it", page_connection(kLocal, ""), kLocal, PageFollows::as_it_is},
        {"the own backend came back elsewhere", page_connection(kLocal, ""), elsewhere,
         PageFollows::reloads},
        {"the server's key changed", page_connection(kServer, ""),
         Connection{Connection::Mode::remote, "https://verein.example.de", "pk_new"},
         PageFollows::reloads},
        {"back to the own backend", page_connection(kServer, ""), kLocal, PageFollows::reloads},
    };
    for (const auto& c : cases) EXPECT_EQ(how_page_follows(c.loaded, c.now), c.follows) << c.what;
}
