#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::gateway {

// Both ends of a loopback connection live on this machine, and the kernel's socket table
// names the user owning the other end. Callers of the local backend all share the address
// 127.0.0.1, so that user is what tells one local caller from another.
struct TcpEnds {
    std::string peer_ip;
    int peer_port = 0;
    std::string local_ip;
    int local_port = 0;
};

bool is_loopback(std::string_view ip);

// Finds the peer's socket in the text of /proc/net/tcp; IPv4 only.
std::optional<unsigned> peer_uid_from_table(std::string_view table, const TcpEnds& ends);

// The client as the door's guess limits see it: the address, and for a loopback caller the
// user owning its socket when the system says so.
std::string client_identity(const TcpEnds& ends);

}  // namespace tessaro::gateway
