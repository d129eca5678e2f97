/*
 * Turns the two ends of a TCP connection into the string that identifies the client. A remote
 * client is its address; a loopback client also gets the uid found by matching both ends against
 * the kernel's socket table. When the table cannot be opened or no row matches, the address alone
 * is used.
 */
#include "peer_user.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tessaro::gateway {
namespace {

// The table writes an address as the hexadecimal of its 32-bit value in memory order.
std::optional<std::string> table_address(const std::string& ip, int port) {
    in_addr addr{};
    if (inet_pton(AF_INET, ip.c_str(), &addr) != 1 || port < 0 || port > 65535) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(addr.s_addr),
                  static_cast<unsigned>(port));
    return std::string(text);
}

}  // namespace

bool is_loopback(std::string_view ip) { return ip.rfind("127.", 0) == 0 || ip == "::1"; }

std::optional<unsigned> peer_uid_from_table(std::string_view table, const TcpEnds& ends) {
    const auto peer = table_address(ends.peer_ip, ends.peer_port);
    const auto local = table_address(ends.local_ip, ends.local_port);
    if (!peer || !local) return std::nullopt;
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid))
            continue;
        // The wanted row is the peer's own socket, so its local column holds our peer end.
        // Compared the other way round, the row found would be the gateway's own socket.
        if (from != *peer || to != *local) continue;
        try {
            return static_cast<unsigned>(std::stoul(uid));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string client_identity(const TcpEnds& ends) {
    if (!is_loopback(ends.peer_ip)) return ends.peer_ip;
    std::ifstream file("/proc/net/tcp");
    if (!file) return ends.peer_ip;
    std::stringstream table;
    table << file.rdbuf();
    const auto uid = peer_uid_from_table(table.str(), ends);
    return uid ? ends.peer_ip + " uid " + std::to_string(*uid) : ends.peer_ip;
}

}  // namespace tessaro::gateway
