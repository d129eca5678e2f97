/*
 * Bounds what a request or client may use: JSON nesting, the bytes and lines of a request head,
 * body size, and open connections per address. JSON text is parsed twice, first by a handler that
 * tracks depth and stores no values, then into a document. The head and body limiters keep their
 * state between calls, so input may arrive in pieces. Connection counts are shared under a mutex,
 * and a successful enter() needs one matching leave().
 */
#include "request_limits.h"

namespace tessaro::gateway {
namespace {

using json = nlohmann::json;

// Counts open arrays and objects; returning false ends the parse on the spot.
class DepthCheck : public nlohmann::json_sax<json> {
public:
    explicit DepthCheck(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    bool too_deep() const { return too_deep_; }

private:
    bool open() {
        // A limit of 2 accepts [[1]] and stops at the third bracket of [[[1]]].
        if (++depth_ > max_depth_) {
            too_deep_ = true;
            return false;
        }
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

BoundedJson parse_json_bounded(std::string_view text, std::size_t max_depth) {
    BoundedJson result;
    DepthCheck check(max_depth);
    const bool well_formed = json::sax_parse(text, &check, json::input_format_t::json, true);
    // Checked first because a parse stopped for depth also returns false and would otherwise pass
    // for bad syntax.
    if (check.too_deep()) {
        result.verdict = BoundedJson::Verdict::TooDeep;
        return result;
    }
    if (!well_formed) return result;
    result.value = json::parse(text, nullptr, false);
    result.verdict =
        result.value.is_discarded() ? BoundedJson::Verdict::Invalid : BoundedJson::Verdict::Ok;
    return result;
}

HeadLimiter::State HeadLimiter::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && state_ == State::Reading; ++i) {
        const char c = data[i];
        if (++bytes_ > max_bytes_) {
            state_ = State::TooLarge;
            break;
        }
        // lines_ includes the request line, hence the extra one: with max_headers_ at 2, three
        // lines pass and a fourth is too many. The closing blank line is not counted.
        if (c == '\n') {
            // A line holding only CR LF ends the head, as the HTTP parser reads it.
            if (line_length_ == 1 && previous_ == '\r' && lines_ > 0) {
                state_ = State::Complete;
            } else if (++lines_ > max_headers_ + 1) {
                state_ = State::TooManyHeaders;
            }
            line_length_ = 0;
        } else if (++line_length_ > kMaxHeaderLine && lines_ > 0) {
            // The request line is exempt from this length and bounded by max_bytes_ alone.
            state_ = State::TooLarge;
        }
        previous_ = c;
    }
    return state_;
}

void HeadLimiter::reset() {
    bytes_ = 0;
    lines_ = 0;
    line_length_ = 0;
    previous_ = 0;
    state_ = State::Reading;
}

bool BodyLimit::append(std::string& body, const char* data, std::size_t size) {
    // Testing size first keeps the subtraction from wrapping. With a limit of 10 and 7 bytes held,
    // a piece of 4 fails because 7 > 6. The flag then refuses smaller later pieces too, which
    // would leave a gap in the body.
    if (exceeded_ || size > max_bytes_ || body.size() > max_bytes_ - size) {
        exceeded_ = true;
        return false;
    }
    body.append(data, size);
    return true;
}

bool ConnectionQuota::enter(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& open = open_[address];
    if (open >= per_client_) return false;
    ++open;
    return true;
}

void ConnectionQuota::leave(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(address);
    if (it == open_.end()) return;
    // The entry goes with its last connection, so departed addresses take no memory.
    if (--it->second == 0) open_.erase(it);
}

std::size_t ConnectionQuota::held_by(const std::string& address) const {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

}  // namespace tessaro::gateway
