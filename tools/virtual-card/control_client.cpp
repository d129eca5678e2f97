/*
 * Carries one control command per call to the virtual card. It opens a fresh Unix stream socket,
 * sends the command with a newline and reads the reply up to the next newline. Transport failures
 * throw, whereas an error reply from the card is returned like any other line.
 */
#include "control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessaro::virtual_card {

std::string send_control(const std::string& socket_path, const std::string& command) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since the path's closing zero byte must also fit.
    if (socket_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("control socket path too long");
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Closes the socket on every way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot reach virtual card at " + socket_path + ": " +
                                 std::strerror(errno));

    const std::string line = command + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    if (reply.empty()) throw std::runtime_error("virtual card closed the control connection");
    return reply;
}

}  // namespace tessaro::virtual_card
