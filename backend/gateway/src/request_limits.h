#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessaro::gateway {

// Deeper documents are refused before anything walks them: dumping and comparing JSON
// recurse, so nesting is what turns a small body into a stack overflow.
constexpr std::size_t kMaxJsonDepth = 64;

struct BoundedJson {
    enum class Verdict { Ok, Invalid, TooDeep };
    Verdict verdict = Verdict::Invalid;
    nlohmann::json value;  // set only for Ok
};

// Checks the nesting in one streaming pass (no recursion, stops at the first level too
// deep), then builds the document.
BoundedJson parse_json_bounded(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Watches the bytes of a request head (request line and header lines) as they are handed
// to the HTTP parser, so neither one endless line nor endless lines can fill the memory.
class HeadLimiter {
public:
    // The HTTP library refuses longer header lines without saying why.
    static constexpr std::size_t kMaxHeaderLine = 8192;

    enum class State { Reading, Complete, TooLarge, TooManyHeaders };

    HeadLimiter(std::size_t max_bytes, std::size_t max_headers)
        : max_bytes_(max_bytes), max_headers_(max_headers) {}

    // Takes the next bytes; once the head is complete, the rest is body and not looked at.
    State feed(const char* data, std::size_t size);
    State state() const { return state_; }
    void reset();

private:
    std::size_t max_bytes_;
    std::size_t max_headers_;
    std::size_t bytes_ = 0;
    std::size_t lines_ = 0;
    std::size_t line_length_ = 0;
    char previous_ = 0;
    State state_ = State::Reading;
};

// Collects a body and stops at the limit, however the body is framed (length, chunks,
// compression).
class BodyLimit {
public:
    explicit BodyLimit(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // False once the body would exceed the limit; nothing beyond it is kept.
    bool append(std::string& body, const char* data, std::size_t size);
    bool exceeded() const { return exceeded_; }

private:
    std::size_t max_bytes_;
    bool exceeded_ = false;
};

// Open connections per client address. Each connection holds a worker while its request
// head arrives, so one address that opens many slow connections must not take them all.
class ConnectionQuota {
public:
    explicit ConnectionQuota(std::size_t per_client) : per_client_(per_client) {}

    // True when the address may open one more; it then holds a place until leave().
    bool enter(const std::string& address);
    void leave(const std::string& address);
    std::size_t held_by(const std::string& address) const;

private:
    std::size_t per_client_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> open_;
};

}  // namespace tessaro::gateway
