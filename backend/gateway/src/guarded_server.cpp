#include "guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "api_error.h"
#include "request_limits.h"

namespace tessaro::gateway {
namespace {

using Clock = std::chrono::steady_clock;

std::string address_text(const sockaddr_storage& addr, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    return text;
}

struct Endpoint {
    std::string ip;
    int port = 0;
};

// getpeername or getsockname: the connection's far or near end.
Endpoint endpoint(int sock, int (*ask)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    Endpoint e;
    if (ask(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) e.ip = address_text(addr, e.port);
    return e;
}

// Rounded up, so a wait never ends just before the moment it waits for.
int millis_until(Clock::time_point t) {
    if (t == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(int sock, Endpoint peer, const ConnectionLimits& limits,
                  std::chrono::microseconds read_timeout, std::chrono::microseconds write_timeout)
        : sock_(sock),
          peer_(std::move(peer)),
          local_(endpoint(sock, ::getsockname)),
          limits_(limits),
          head_(limits.max_header_bytes, limits.max_headers),
          read_timeout_(read_timeout),
          write_timeout_(write_timeout) {}

    void begin_request() {
        head_.reset();
        fault_ = ReadFault::None;
        written_ = 0;
        deadline_ = Clock::now() + limits_.request_deadline;
        head_deadline_ = std::min(deadline_, Clock::now() + limits_.head_deadline);
        write_deadline_ = Clock::time_point::max();
    }

    // Waits for the next request on a kept-alive connection; gives up on shutdown.
    bool wait_for_request(std::chrono::seconds keep_alive, const std::atomic<socket_t>& server) {
        if (start_ < end_) return true;
        const auto until = Clock::now() + keep_alive;
        while (server != INVALID_SOCKET) {
            pollfd p{sock_, POLLIN, 0};
            const int r = ::poll(&p, 1, std::min(50, millis_until(until)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
            if (Clock::now() >= until) return false;
        }
        return false;
    }

    bool is_readable() const override {
        if (start_ < end_) return true;
        // A client waiting for an interim answer (100 Continue) must have it before it sends.
        if (!flush()) return false;
        pollfd p{sock_, POLLIN, 0};
        return ::poll(&p, 1, millis_until(read_limit())) > 0;
    }

    bool is_writable() const override {
        pollfd p{sock_, POLLOUT, 0};
        return ::poll(&p, 1, millis_until(write_limit())) > 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (fault_ != ReadFault::None) return -1;
        if (start_ == end_ && !fill()) return fault_ == ReadFault::None && eof_ ? 0 : -1;
        const size_t n = std::min(size, end_ - start_);
        if (head_.state() == HeadLimiter::State::Reading) {
            switch (head_.feed(buffer_.data() + start_, n)) {
                case HeadLimiter::State::TooLarge:
                    fault_ = ReadFault::HeadTooLarge;
                    return -1;
                case HeadLimiter::State::TooManyHeaders:
                    fault_ = ReadFault::TooManyHeaders;
                    return -1;
                default:
                    break;
            }
        }
        std::memcpy(ptr, buffer_.data() + start_, n);
        start_ += n;
        return static_cast<ssize_t>(n);
    }

    // A response's head and a small body leave in one send: two sends wake the client twice
    // and cost a system call each. What is held back goes out before the next read and at
    // the end of each request.
    ssize_t write(const char* ptr, size_t size) override {
        if (write_deadline_ == Clock::time_point::max())
            write_deadline_ = Clock::now() + limits_.request_deadline;
        if (broken_) return -1;
        written_ += size;
        if (out_.size() + size > kHeldBack && !flush()) return -1;
        if (size > kHeldBack) return send_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    // False once a send has failed: the connection cannot carry another answer.
    bool flush() const {
        if (!out_.empty()) send_all(out_.data(), out_.size());
        out_.clear();
        return !broken_;
    }

    // Asked for on every request; a connection's ends do not change.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_.ip;
        port = peer_.port;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = local_.ip;
        port = local_.port;
    }

    socket_t socket() const override { return sock_; }

    ReadFault fault() const { return fault_; }
    bool answered() const { return written_ > 0; }
    bool close_requested = false;

    // Reads what the client still sends, for a moment, so it sees the answer instead of a
    // reset connection.
    void drain() {
        flush();
        ::shutdown(sock_, SHUT_WR);
        const auto until = Clock::now() + std::chrono::seconds(1);
        size_t total = 0;
        while (total < (8u << 20)) {
            pollfd p{sock_, POLLIN, 0};
            if (::poll(&p, 1, millis_until(until)) <= 0) break;
            const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
    }

private:
    static constexpr size_t kHeldBack = 32 * 1024;

    bool send_all(const char* ptr, size_t size) const {
        while (size > 0) {
            const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                ptr += n;
                size -= static_cast<size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !is_writable()) {
                broken_ = true;
                return false;
            }
        }
        return true;
    }

    // A head that trickles in holds a worker, so it gets less time than a body.
    Clock::time_point reading_deadline() const {
        return head_.state() == HeadLimiter::State::Reading ? head_deadline_ : deadline_;
    }
    Clock::time_point read_limit() const {
        return std::min(reading_deadline(), Clock::now() + read_timeout_);
    }
    Clock::time_point write_limit() const {
        return std::min(write_deadline_, Clock::now() + write_timeout_);
    }

    bool fill() {
        if (!flush()) return false;
        const auto read_until = Clock::now() + read_timeout_;
        // Data is usually there already (the wait for a request saw it arrive): read first
        // and wait only when nothing is.
        bool waited = false;
        while (true) {
            const auto deadline = reading_deadline();
            if (Clock::now() >= deadline) {
                fault_ = ReadFault::DeadlinePassed;
                return false;
            }
            if (waited) {
                pollfd p{sock_, POLLIN, 0};
                const int ready = ::poll(&p, 1, millis_until(std::min(deadline, read_until)));
                if ((ready < 0 && errno == EINTR) || (ready == 0 && Clock::now() < read_until))
                    continue;
                if (ready <= 0) return false;
            }
            waited = true;
            const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                eof_ = n == 0;
                return false;
            }
            start_ = 0;
            end_ = static_cast<size_t>(n);
            return true;
        }
    }

    int sock_;
    Endpoint peer_;
    Endpoint local_;
    const ConnectionLimits& limits_;
    HeadLimiter head_;
    std::chrono::microseconds read_timeout_;
    std::chrono::microseconds write_timeout_;
    std::array<char, 16384> buffer_{};
    size_t start_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    ReadFault fault_ = ReadFault::None;
    size_t written_ = 0;
    // Held back until the request is answered or the client is read from (is_readable is
    // const in the library's interface).
    mutable std::string out_;
    mutable bool broken_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point head_deadline_ = Clock::time_point::max();
    Clock::time_point write_deadline_ = Clock::time_point::max();
};

thread_local GuardedStream* t_stream = nullptr;

// A request that broke off before its request line was understood still gets an answer.
void answer_unparsed(GuardedStream& strm) {
    const char* status = nullptr;
    std::string body;
    if (strm.fault() == ReadFault::DeadlinePassed) {
        status = "408 Request Timeout";
        body = errors::request_timeout().to_json().dump();
    } else if (strm.fault() != ReadFault::None) {
        status = "431 Request Header Fields Too Large";
        body = errors::headers_too_large().to_json().dump();
    }
    if (!status || strm.answered()) return;
    const std::string text = std::string("HTTP/1.1 ") + status +
                             "\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = strm.write(text.data() + sent, text.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
}

// One try without waiting: a client that does not read gets nothing, a real one a reason.
void refuse_busy(int sock) {
    const std::string body = errors::too_many_connections().to_json().dump();
    const std::string text =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
        "Retry-After: 1\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent =
        ::send(sock, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// What the client already sent is read before the socket closes: closing with unread data
// resets the connection, and the reset can reach the client before it has read the answer.
// Only what is there now: a refused client must not hold a worker.
void discard_pending(int sock) {
    char buffer[4096];
    for (int round = 0; round < 16; ++round)
        if (::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) break;
}

}  // namespace

ReadFault GuardedServer::current_fault() { return t_stream ? t_stream->fault() : ReadFault::None; }

bool GuardedServer::widen_backlog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }

void GuardedServer::close_after_response() {
    if (t_stream) t_stream->close_requested = true;
}

void GuardedServer::send_answer() {
    if (t_stream) t_stream->flush();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    Endpoint peer = endpoint(sock, ::getpeername);
    const std::string address = peer.ip;
    if (!quota_.enter(address)) {
        refuse_busy(sock);
        discard_pending(sock);
        ::shutdown(sock, SHUT_WR);
        discard_pending(sock);
        ::close(sock);
        return false;
    }
    struct Leave {
        ConnectionQuota& quota;
        const std::string& address;
        ~Leave() { quota.leave(address); }
    } leave{quota_, address};
    GuardedStream strm(sock, std::move(peer), limits_,
                       seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                       seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    t_stream = &strm;
    bool ok = false;
    for (size_t left = keep_alive_max_count_;
         left > 0 && strm.wait_for_request(seconds(keep_alive_timeout_sec_), svr_sock_); --left) {
        strm.begin_request();
        bool connection_closed = false;
        ok = process_request(strm, left == 1 || strm.close_requested, connection_closed, nullptr);
        if (!ok) answer_unparsed(strm);
        if (!strm.flush()) ok = false;
        if (!ok || connection_closed || strm.close_requested || strm.fault() != ReadFault::None)
            break;
    }
    // A client still sending while the socket closes gets a reset instead of the answer.
    if ((strm.close_requested || strm.fault() != ReadFault::None) &&
        strm.fault() != ReadFault::DeadlinePassed)
        strm.drain();
    t_stream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace tessaro::gateway
