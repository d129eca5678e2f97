/*
 * Checks how the user behind a local TCP connection is found in a table laid out like Linux's
 * /proc/net/tcp, and which addresses count as loopback. The lookup needs the row seen from the
 * caller's side, where the caller's end is the local address and the gateway's end the remote one.
 */
#include "peer_user.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

// A gateway on 127.0.0.1:54321 with two callers: user 1000 from 127.0.0.1:40000 and user
// 1001 from 127.0.0.5:40000. The gateway's own ends (uid 999) must not be taken for them.
constexpr const char* kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:D431 00000000:0000 0A 00000000:00000000 00:00000000 00000000   999  0 1\n"
    "   1: 0100007F:D431 0100007F:9C40 01 00000000:00000000 00:00000000 00000000   999  0 2\n"
    "   2: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000  0 3\n"
    "   3: 0500007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1001  0 4\n";

TEST(PeerUser, FindsTheUserOwningTheOtherEnd) {
    struct Case {
        TcpEnds ends;
        std::optional<unsigned> uid;
    };
    const Case cases[] = {
        {{"127.0.0.1", 40000, "127.0.0.1", 54321}, 1000u},
        {{"127.0.0.5", 40000, "127.0.0.1", 54321}, 1001u},
        {{"127.0.0.1", 40001, "127.0.0.1", 54321}, std::nullopt},
        {{"127.0.0.1", 40000, "127.0.0.1", 54322}, std::nullopt},
        {{"::1", 40000, "::1", 54321}, std::nullopt},
        {{"not an address", 40000, "127.0.0.1", 54321}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ends.peer_ip + ":" + std::to_string(c.ends.peer_port));
        EXPECT_EQ(peer_uid_from_table(kTable, c.ends), c.uid);
    }
}

TEST(PeerUser, OnlyLoopbackCallersAreLookedUp) {
    EXPECT_TRUE(is_loopback("127.0.0.1"));
    EXPECT_TRUE(is_loopback("127.3.2.1"));
    EXPECT_TRUE(is_loopback("::1"));
    EXPECT_FALSE(is_loopback("10.0.0.1"));
    // A caller from outside loopback is identified by its address alone, without the port.
    EXPECT_EQ(client_identity({"198.51.100.4", 1, "10.0.0.1", 2}), "198.51.100.4");
}

}  // namespace
}  // namespace tessaro::gateway
