/*
 * Checks the bounds put on incoming requests: JSON nesting, size and line count of the head, body
 * size, and connections per address. The head and body limiters keep state between calls, so their
 * tests feed the same input in different pieces and expect the same verdict. Most tests sit right
 * at a limit and one step past it, since that is where an off-by-one would show.
 */
#include "request_limits.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

// Writes all openings, then all closings, with nothing between them; the depth is the count times
// the levels that one opening string adds.
std::string nested(size_t depth, const std::string& open = "[", const std::string& close = "]") {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(ParseJsonBounded, RefusesNestingBeyondTheLimitAndKeepsEverythingElse) {
    using V = BoundedJson::Verdict;
    struct Case {
        std::string name, text;
        V verdict;
    };
    // 63 wrapping objects plus the innermost {} make 64 levels.
    const std::string objects64 = [] {
        std::string s;
        for (int i = 0; i < 63; ++i) s += R"({"a":)";
        s += "{}";
        for (int i = 0; i < 63; ++i) s += "}";
        return s;
    }();
    // Whichever problem comes first in the text decides: "[1,]" fails before the deep part is
    // reached, while 200000 unclosed brackets are too deep before their missing ends matter. Each
    // repeat in the mixed case opens two levels, an array and an object, so 33 of them pass 64.
    // Brackets inside strings add no depth.
    const Case cases[] = {
        {"flat object", R"({"name":"Aktiv","n":[1,2,3]})", V::Ok},
        {"64 arrays", nested(64), V::Ok},
        {"65 arrays", nested(65), V::TooDeep},
        {"64 objects", objects64, V::Ok},
        {"65 objects", R"({"a":)" + objects64 + "}", V::TooDeep},
        {"mixed 65", nested(33, R"([{"k":)", "}]"), V::TooDeep},
        {"deep and unclosed", std::string(200000, '['), V::TooDeep},
        {"deep inside a string", "[\"" + std::string(1000, '[') + "\"]", V::Ok},
        {"escaped quote keeps the string open", R"(["\"[[[[[["])", V::Ok},
        {"broken", R"({"name":)", V::Invalid},
        {"broken before deep", "[1,]" + nested(100), V::Invalid},
        {"empty", "", V::Invalid},
        {"trailing garbage", "{} x", V::Invalid},
        {"scalar", "\"x\"", V::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_json_bounded(c.text);
        EXPECT_EQ(parsed.verdict, c.verdict);
        // The unbounded parse throws on invalid text, so only accepted cases are compared with it.
        if (c.verdict == V::Ok) {
            EXPECT_EQ(parsed.value, nlohmann::json::parse(c.text));
        }
    }
}

TEST(ParseJsonBounded, DepthLimitIsAParameter) {
    EXPECT_EQ(parse_json_bounded("[[1]]", 2).verdict, BoundedJson::Verdict::Ok);
    EXPECT_EQ(parse_json_bounded("[[[1]]]", 2).verdict, BoundedJson::Verdict::TooDeep);
    // A scalar has depth 0 and passes even a limit of 0.
    EXPECT_EQ(parse_json_bounded("1", 0).verdict, BoundedJson::Verdict::Ok);
}

TEST(HeadLimiter, CountsHeaderLinesAndBytesUntilTheBlankLine) {
    using S = HeadLimiter::State;
    const std::string line = "GET /rest/v1/members HTTP/1.1\r\n";
    auto headers = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "x-h" + std::to_string(i) + ": v\r\n";
        return s;
    };
    struct Case {
        std::string name, head;
        size_t max_bytes, max_headers;
        S state;
    };
    // The byte limit includes the blank line's CR LF, hence line.size() + 2. A header line of
    // about 8200 bytes is refused although the head stays far below 32768, so single header lines
    // have a bound of their own; the request line is exempt from it.
    const Case cases[] = {
        {"complete", line + headers(3) + "\r\n", 1024, 10, S::Complete},
        {"no headers", line + "\r\n", 1024, 10, S::Complete},
        {"still reading", line + headers(3), 1024, 10, S::Reading},
        {"exactly the header count", line + headers(10) + "\r\n", 4096, 10, S::Complete},
        {"one header too many", line + headers(11) + "\r\n", 4096, 10, S::TooManyHeaders},
        {"bytes exactly at the limit", line + "\r\n", line.size() + 2, 10, S::Complete},
        {"one byte over", line + "\r\n", line.size() + 1, 10, S::TooLarge},
        {"endless line", std::string(5000, 'a'), 4096, 10, S::TooLarge},
        {"one header line too long", line + "x: " + std::string(8200, 'a') + "\r\n\r\n", 32768, 10,
         S::TooLarge},
        {"a long request line is left to the URI check",
         "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 32768, 10, S::Complete},
        {"bare LF lines count too", line + std::string(20, '\n'), 4096, 10, S::TooManyHeaders},
        {"blank CR LF as the first line is no end", "\r\n" + line + "\r\n", 1024, 10, S::Complete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadLimiter whole(c.max_bytes, c.max_headers);
        EXPECT_EQ(whole.feed(c.head.data(), c.head.size()), c.state);
        // Byte by byte, as the HTTP parser reads a head, gives the same verdict.
        HeadLimiter single(c.max_bytes, c.max_headers);
        // Feeding goes on after a verdict, so a refusal must stick: the blank line after one
        // header too many may not turn it into Complete.
        for (char ch : c.head) single.feed(&ch, 1);
        EXPECT_EQ(single.state(), c.state);
    }
}

TEST(HeadLimiter, BodyAfterTheHeadIsNotCountedAndResetStartsOver) {
    HeadLimiter limiter(64, 2);
    // The head takes 26 of the 64 bytes allowed; the 1000 bytes behind it would break the limit if
    // they counted.
    const std::string request = "POST /x HTTP/1.1\r\nA: b\r\n\r\n" + std::string(1000, '[');
    EXPECT_EQ(limiter.feed(request.data(), request.size()), HeadLimiter::State::Complete);
    limiter.reset();
    EXPECT_EQ(limiter.state(), HeadLimiter::State::Reading);
    const std::string big(100, 'a');
    EXPECT_EQ(limiter.feed(big.data(), big.size()), HeadLimiter::State::TooLarge);
}

TEST(BodyLimit, StopsAtTheLimitWhateverTheChunkSizes) {
    struct Case {
        std::string name;
        std::vector<size_t> chunks;
        bool fits;
        // Bytes left in the body. A chunk that does not fit is refused whole: 60 + 41 exceeds 100,
        // so 60 remain.
        size_t kept;
    };
    const Case cases[] = {
        {"empty", {}, true, 0},
        {"exactly the limit", {100}, true, 100},
        {"limit in small chunks", {30, 30, 40}, true, 100},
        {"one byte over", {60, 41}, false, 60},
        {"one huge chunk", {1u << 20}, false, 0},
        {"chunks after the first refusal", {101, 1}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BodyLimit limit(100);
        std::string body;
        bool ok = true;
        for (size_t n : c.chunks) {
            const std::string chunk(n, 'x');
            // append stands on the left of && so that it still runs after a refusal; the last case
            // needs this to show that one byte which would fit is refused too.
            ok = limit.append(body, chunk.data(), chunk.size()) && ok;
        }
        EXPECT_EQ(ok, c.fits);
        EXPECT_EQ(limit.exceeded(), !c.fits);
        EXPECT_EQ(body.size(), c.kept);
    }
}

TEST(ConnectionQuota, EachAddressHoldsAtMostItsPlacesAndGetsThemBack) {
    ConnectionQuota quota(2);
    EXPECT_TRUE(quota.enter("127.0.0.5"));
    EXPECT_TRUE(quota.enter("127.0.0.5"));
    EXPECT_FALSE(quota.enter("127.0.0.5")) << "a third connection from the same address";
    EXPECT_TRUE(quota.enter("127.0.0.6")) << "another address is not affected";
    EXPECT_EQ(quota.held_by("127.0.0.5"), 2u);

    quota.leave("127.0.0.5");
    // Works only if the refused third entry took no place: two held, one left, so one is free.
    EXPECT_TRUE(quota.enter("127.0.0.5"));
    quota.leave("127.0.0.5");
    quota.leave("127.0.0.5");
    quota.leave("127.0.0.5");  // more leaves than entries change nothing
    EXPECT_EQ(quota.held_by("127.0.0.5"), 0u);
    EXPECT_TRUE(quota.enter("127.0.0.5"));
}

}  // namespace
}  // namespace tessaro::gateway
