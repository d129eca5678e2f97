#pragma once

#include <string>

namespace tessaro::host {

// What asking a server's health endpoint with a key brought back.
struct ProbeFacts {
    enum class Transport { answered, unreachable, certificate };
    Transport transport = Transport::unreachable;
    int status = 0;
    std::string body;
};

struct ProbeVerdict {
    bool ok = false;
    std::string message;  // German, shown to the user as it is
};

// A Tessaro backend (or hosted project) answers its Auth health endpoint with
// a JSON object naming itself; a refused key comes back as 401 or 403.
ProbeVerdict judge_probe(const ProbeFacts& facts);

}  // namespace tessaro::host
