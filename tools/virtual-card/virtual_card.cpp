/*
 * Plays a card on vpcd's virtual reader from a single thread. An open TCP connection to vpcd is
 * the card lying on the reader, and closing it takes the card away. run() polls that connection
 * together with the control socket and its clients: APDUs from vpcd are answered by tag_, and
 * control lines go through handle_command(), which can change tag_ and wants_field_. wants_field_
 * says whether the card should lie there, vpcd_fd_ whether it does, and the loop connects when the
 * first is set without the second.
 */
#include "virtual_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tessaro::virtual_card {
namespace {

using namespace std::chrono_literals;

// The handler only sets this flag; the loop in run() sees it at its next turn.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

constexpr auto kReconnectPause = 50ms;
constexpr int kControlByte = 1;  // a one-byte frame from vpcd is a control code
constexpr std::uint8_t kPowerOff = 0, kPowerOn = 1, kReset = 2, kGetAtr = 4;

void note(const std::string& what) { std::cerr << "virtual-card: " << what << std::endl; }

// stoi() throws on text without a number and on overflow, and stops early on 5x; these and
// negative values all give nullopt.
std::optional<int> parse_count(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < 0) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

VirtualCard::VirtualCard(Options options, Type2Tag tag)
    : options_(std::move(options)), tag_(std::move(tag)), wants_field_(options_.present) {
    control_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (control_fd_ < 0 || options_.control_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("cannot create control socket");
    std::strncpy(address.sun_path, options_.control_path.c_str(), sizeof address.sun_path - 1);
    ::unlink(options_.control_path.c_str());
    // A socket file left by an earlier run would make bind() fail, which is why the path is
    // unlinked just before.
    if (::bind(control_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(control_fd_, 8) != 0)
        throw std::runtime_error("cannot listen on " + options_.control_path + ": " +
                                 std::strerror(errno));
}

VirtualCard::~VirtualCard() {
    drop_vpcd("shutting down");
    for (auto& c : clients_) ::close(c.fd);
    if (control_fd_ >= 0) {
        ::close(control_fd_);
        ::unlink(options_.control_path.c_str());
    }
}

int VirtualCard::run() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    while (!quit_ && !g_stop) {
        if (wants_field_ && vpcd_fd_ < 0 && std::chrono::steady_clock::now() >= next_connect_)
            connect_to_vpcd();

        std::vector<pollfd> fds{{control_fd_, POLLIN, 0}};
        for (auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
        if (vpcd_fd_ >= 0) fds.push_back({vpcd_fd_, POLLIN, 0});
        // The 20 ms limit brings the loop round without traffic, so that a due reconnect or a stop
        // signal is noticed. An interrupted poll() leaves revents at zero.
        if (::poll(fds.data(), fds.size(), 20) < 0 && errno != EINTR) return 1;

        if (fds[0].revents & POLLIN) accept_control_client();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (fds[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!read_control_client(clients_[i])) {
                    ::close(clients_[i].fd);
                    clients_[i].fd = -1;
                }
            }
        }
        std::erase_if(clients_, [](const ControlClient& c) { return c.fd < 0; });
        // A remove command in this round may have closed the connection, hence the new test of
        // vpcd_fd_. Its entry was added last, so back() finds it.
        if (vpcd_fd_ >= 0 && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) read_from_vpcd();
    }
    return 0;
}

void VirtualCard::connect_to_vpcd() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options_.vpcd_port));
    ::inet_pton(AF_INET, options_.vpcd_host.c_str(), &address.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        // run() tries again after this pause, so a reader that is not up yet costs only a retry.
        next_connect_ = std::chrono::steady_clock::now() + kReconnectPause;
        return;
    }
    // Answers are small, and without this the system could hold them back to gather more data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    vpcd_fd_ = fd;
    vpcd_input_.clear();
    note("card placed on the reader");
}

// Does nothing when no connection is open, so callers need not check. It leaves wants_field_
// alone: unless the caller clears that, run() lays the card down again.
void VirtualCard::drop_vpcd(const char* why) {
    if (vpcd_fd_ < 0) return;
    ::close(vpcd_fd_);
    vpcd_fd_ = -1;
    vpcd_input_.clear();
    note(std::string("card removed (") + why + ")");
}

void VirtualCard::read_from_vpcd() {
    char buffer[1024];
    const ssize_t n = ::recv(vpcd_fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
        // The reader went away (pcscd stopped); lay the card down again once it is back.
        drop_vpcd("reader closed the connection");
        next_connect_ = std::chrono::steady_clock::now() + kReconnectPause;
        return;
    }
    vpcd_input_.append(buffer, static_cast<std::size_t>(n));
    serve_frames();
}

// vpcd frames: two bytes of big-endian length, then the payload.
void VirtualCard::serve_frames() {
    // One recv() can bring several frames or part of one; a partial one stays in vpcd_input_ for
    // the next call. vpcd_fd_ is tested each time because serving a frame can drop the connection.
    while (vpcd_fd_ >= 0 && vpcd_input_.size() >= 2) {
        // The bytes 00 05 give a length of 5. The casts keep a byte of 0x80 or more from turning
        // negative where char is signed.
        const std::size_t length = (static_cast<std::uint8_t>(vpcd_input_[0]) << 8) |
                                   static_cast<std::uint8_t>(vpcd_input_[1]);
        if (vpcd_input_.size() < 2 + length) return;
        const Bytes payload(vpcd_input_.begin() + 2, vpcd_input_.begin() + 2 + length);
        vpcd_input_.erase(0, 2 + length);

        if (length == kControlByte) {
            switch (payload[0]) {
                case kGetAtr:
                    send_frame(type2_atr());
                    break;
                case kPowerOff:
                case kPowerOn:
                case kReset:
                    break;  // no answer expected
                default:
                    note("unknown control code " + std::to_string(payload[0]));
            }
            continue;
        }
        // The answer goes out first, so the write that makes the card vanish still gets its 9000.
        send_frame(tag_.respond(payload));
        if (tag_.wants_to_vanish()) {
            // The write counter stays at the limit, so without this a card laid down again would
            // vanish after its first answered command.
            tag_.vanish_after(std::nullopt);
            wants_field_ = false;
            drop_vpcd("vanished after its last page write");
        }
    }
}

void VirtualCard::send_frame(const Bytes& payload) {
    // The 20 bytes of the ATR, for example, go out behind 00 14.
    std::string frame{static_cast<char>(payload.size() >> 8),
                      static_cast<char>(payload.size() & 0xFF)};
    frame.append(payload.begin(), payload.end());
    for (std::size_t sent = 0; sent < frame.size();) {
        const ssize_t n = ::send(vpcd_fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            drop_vpcd("send failed");
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void VirtualCard::accept_control_client() {
    const int fd = ::accept4(control_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) clients_.push_back({fd, {}});
}

// A line may arrive in pieces, so text is gathered until its newline. Returning false tells run()
// to close the client, which also happens once more than 4096 bytes are waiting.
bool VirtualCard::read_control_client(ControlClient& client) {
    char buffer[512];
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    client.input.append(buffer, static_cast<std::size_t>(n));
    if (client.input.size() > 4096) return false;
    for (std::size_t end; (end = client.input.find('\n')) != std::string::npos;) {
        const std::string reply = handle_command(client.input.substr(0, end)) + "\n";
        client.input.erase(0, end + 1);
        if (::send(client.fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return false;
    }
    return true;
}

// The first word is the verb and the rest, without its leading blanks, the argument, so number AB
// 12 stores AB 12 with its space.
std::string VirtualCard::handle_command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, argument;
    in >> verb;
    std::getline(in >> std::ws, argument);

    if (verb == "place") {
        wants_field_ = true;
        // Cancels a pending reconnect pause, so run() tries to connect at its next turn.
        next_connect_ = {};
        return "ok";
    }
    if (verb == "remove") {
        wants_field_ = false;
        drop_vpcd("removed on request");
        return "ok";
    }
    if (verb == "blank") {
        tag_.set_area({});
        return "ok";
    }
    if (verb == "number") {
        if (argument.empty() || argument.size() > 16) return "error number needs 1 to 16 bytes";
        tag_.set_area(Bytes(argument.begin(), argument.end()));
        return "ok";
    }
    if (verb == "area") {
        // An empty argument counts as hex of no bytes and blanks the area.
        const auto bytes = from_hex(argument);
        if (!bytes || bytes->size() > 16) return "error area needs up to 16 bytes in hex";
        tag_.set_area(*bytes);
        return "ok";
    }
    if (verb == "uid") {
        const auto bytes = from_hex(argument);
        if (!bytes || bytes->empty() || bytes->size() > 10)
            return "error uid needs 1 to 10 bytes in hex";
        tag_.set_uid(*bytes);
        return "ok";
    }
    if (verb == "refuse-page") {
        if (argument == "none")
            tag_.refuse_page(std::nullopt);
        else if (auto page = parse_count(argument); page && *page < 256)
            tag_.refuse_page(static_cast<std::uint8_t>(*page));
        else
            return "error refuse-page needs a page number or none";
        return "ok";
    }
    if (verb == "vanish-after") {
        // Zero is refused because that limit would be reached before any further write.
        if (argument == "none")
            tag_.vanish_after(std::nullopt);
        else if (auto writes = parse_count(argument); writes && *writes > 0)
            tag_.vanish_after(*writes);
        else
            return "error vanish-after needs a number of page writes or none";
        return "ok";
    }
    if (verb == "status") {
        // present is the wish and connected the fact; they differ while vpcd cannot be reached.
        return std::string("ok present=") + (wants_field_ ? "1" : "0") +
               " connected=" + (vpcd_fd_ >= 0 ? "1" : "0") + " uid=" + to_hex(tag_.uid()) +
               " area=" + to_hex(tag_.area()) + " writes=" + std::to_string(tag_.writes()) +
               " reads=" + std::to_string(tag_.reads());
    }
    if (verb == "quit") {
        // run() ends at its next loop test, after this reply has been sent.
        quit_ = true;
        return "ok";
    }
    return "error unknown command '" + verb + "'";
}

}  // namespace tessaro::virtual_card
