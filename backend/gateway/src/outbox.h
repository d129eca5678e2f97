#pragma once
#include <mutex>
#include <string>

namespace tessaro::gateway {

// There is no mail server: outgoing messages land as files in DIR/outbox, and the
// log names recipient and file (never the link, which carries a one-time token).
class Outbox {
public:
    explicit Outbox(std::string folder) : folder_(std::move(folder)) {}
    // Returns the file written; throws std::runtime_error when it cannot be written.
    std::string send(const std::string& kind, const std::string& to, const std::string& subject,
                     const std::string& text);

private:
    std::string folder_;
    std::mutex mutex_;
};

}  // namespace tessaro::gateway
