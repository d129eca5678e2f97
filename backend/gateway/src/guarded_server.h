#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>

#include "request_limits.h"

namespace tessaro::gateway {

struct ConnectionLimits {
    std::size_t max_header_bytes = 32768;
    std::size_t max_headers = 100;
    std::chrono::seconds request_deadline{30};
    std::chrono::seconds head_deadline{5};
    std::size_t connections_per_client = 32;
};

// Why reading the current request stopped, if it did.
enum class ReadFault { None, HeadTooLarge, TooManyHeaders, DeadlinePassed };

// The HTTP server with its socket handling replaced: the library reads a request head
// without bounds and only times single reads, so a client could fill the memory with
// header lines or hold a worker by sending one byte at a time. Here every request gets
// a head budget and one deadline for all of its reading, with a shorter one for its head,
// and one address holds only a few connections (and so workers) at once.
class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits)
        : limits_(limits), quota_(limits.connections_per_client) {}

    // For handlers, on the worker thread serving the request.
    static ReadFault current_fault();
    // The rest of the request stays unread, so the connection cannot carry another one.
    static void close_after_response();
    // Sends the answer written so far (it is held back to leave in one piece); for work
    // after the answer, such as the access log, that the client need not wait for.
    static void send_answer();
    // cpp-httplib listens with a backlog of 5: a burst of connections (a proxy opening many
    // at once, doors coming back after a network drop) would have its connects dropped and
    // retried a second later. Between bind_to_port and listen_after_bind.
    bool widen_backlog(int backlog);

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
    ConnectionQuota quota_;
};

}  // namespace tessaro::gateway
