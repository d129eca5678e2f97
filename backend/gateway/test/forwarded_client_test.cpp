#include "forwarded_client.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

struct Case {
    const char* what;
    const char* peer;
    const char* forwarded_for;
    const char* client;
};

class ForwardedClient : public testing::TestWithParam<Case> {};

TEST_P(ForwardedClient, NamesTheClient) {
    const std::vector<std::string> trusted = {"127.0.0.1"};
    EXPECT_EQ(forwarded_client(GetParam().peer, GetParam().forwarded_for, trusted),
              GetParam().client)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardedClient,
    testing::Values(Case{"the proxy's forwarded client", "127.0.0.1", "192.168.1.20",
                         "192.168.1.20"},
                    Case{"the entry the proxy appended, not one the caller wrote", "127.0.0.1",
                         "10.9.9.9, 192.168.1.20", "192.168.1.20"},
                    Case{"an IPv6 client", "127.0.0.1", "fd00::17", "fd00::17"},
                    Case{"a caller that is no trusted proxy writes what it likes", "192.168.1.66",
                         "192.168.1.20", "192.168.1.66"},
                    Case{"the proxy without the header", "127.0.0.1", "", "127.0.0.1"},
                    Case{"something that is no address", "127.0.0.1", "192.168.1.20, evil<script>",
                         "127.0.0.1"}));

}  // namespace
}  // namespace tessaro::gateway
