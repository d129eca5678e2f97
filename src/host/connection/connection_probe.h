#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/connection/connection_setting.h"

namespace tessaro::host {

// What asking a server's health endpoint with a key brought back.
struct ProbeFacts {
    // pin_mismatch: a paired server showed another key than its pin names.
    enum class Transport { answered, unreachable, certificate, pin_mismatch };
    Transport transport = Transport::unreachable;
    int status = 0;
    std::string body;
    std::string server{};       // the host name, for messages
    std::string certificate{};  // a paired server's certificate (DER) that matched its pin
};

struct ProbeVerdict {
    bool ok = false;
    std::string message;  // German, shown to the user as it is
};

// A Tessaro backend (or hosted project) answers its Auth health endpoint with
// a JSON object naming itself; a refused key comes back as 401 or 403.
ProbeVerdict judge_probe(const ProbeFacts& facts);

// Asks the connection's Auth health endpoint with its key; blocks up to `timeout`.
// The request is the system's own (libsoup: connection_probe_posix.cpp; WinHTTP: windows/).
ProbeFacts probe_health(const Connection& connection,
                        std::chrono::seconds timeout = std::chrono::seconds(10));

// The same on a thread of its own, so no window waits for it; `done` hears the facts there.
void probe_health_in_background(const Connection& connection, std::function<void(ProbeFacts)> done);

}  // namespace tessaro::host
