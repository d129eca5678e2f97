// One input drives the pure pieces a request passes through before any database work:
// REST parsing from path, query, headers and body; the planner against the fixture
// schema; the SQL builder; the bounded JSON parser; the head and body limits; tokens.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "api_error.h"
#include "fixture_schema.h"
#include "jwt.h"
#include "query_plan.h"
#include "request_limits.h"
#include "rest_request.h"
#include "sql_builder.h"

using namespace tessaro::gateway;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void fuzz_rest(FuzzedDataProvider& in, const SchemaCache& schema) {
    static const char* const kMethods[] = {"GET", "HEAD", "POST", "PATCH", "DELETE", "PUT"};
    RawRestRequest raw;
    raw.method = in.PickValueInArray(kMethods);
    raw.resource = in.ConsumeRandomLengthString(64);
    const size_t params = in.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < params; ++i) {
        std::string key = in.ConsumeRandomLengthString(24);
        raw.query.emplace_back(std::move(key), in.ConsumeRandomLengthString(128));
    }
    raw.accept = in.ConsumeRandomLengthString(48);
    raw.prefer = in.ConsumeRandomLengthString(64);
    raw.body = in.ConsumeRandomLengthString(4096);
    try {
        const RestRequest request = parse_rest_request(raw);
        const Plan plan = plan_request(request, schema);
        const SqlQuery query = build_sql(plan);
        require(!query.text.empty());
    } catch (const ApiException& e) {
        require(e.error.status >= 300 && e.error.status < 600 && !e.error.code.empty());
    }
}

void fuzz_json(const std::string& text, size_t max_depth) {
    const auto parsed = parse_json_bounded(text, max_depth);
    if (parsed.verdict == BoundedJson::Verdict::Ok) {
        // Within the limit, serialising is safe and gives back the same document.
        require(nlohmann::json::parse(parsed.value.dump()) == parsed.value);
    }
}

void fuzz_limits(FuzzedDataProvider& in) {
    const size_t max_bytes = in.ConsumeIntegralInRange<size_t>(1, 4096);
    const size_t max_headers = in.ConsumeIntegralInRange<size_t>(0, 64);
    const std::string head = in.ConsumeRandomLengthString(8192);
    HeadLimiter whole(max_bytes, max_headers);
    HeadLimiter pieces(max_bytes, max_headers);
    whole.feed(head.data(), head.size());
    for (size_t at = 0; at < head.size();) {
        const size_t n = std::min(head.size() - at, in.ConsumeIntegralInRange<size_t>(1, 64));
        pieces.feed(head.data() + at, n);
        at += n;
    }
    require(whole.state() == pieces.state());

    BodyLimit limit(max_bytes);
    std::string body;
    while (in.remaining_bytes() > 0) {
        const std::string chunk = in.ConsumeRandomLengthString(512);
        if (!limit.append(body, chunk.data(), chunk.size())) require(limit.exceeded());
        require(body.size() <= max_bytes);
        if (chunk.empty()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SchemaCache schema = testing::app_schema();
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            fuzz_rest(in, schema);
            break;
        case 1: {
            const size_t depth = in.ConsumeIntegralInRange<size_t>(0, kMaxJsonDepth);
            fuzz_json(in.ConsumeRemainingBytesAsString(), depth);
            break;
        }
        case 2:
            fuzz_limits(in);
            break;
        default: {
            const std::string token = in.ConsumeRemainingBytesAsString();
            verify_hs256(token, "fuzz-secret-fuzz-secret-fuzz-secret", 1700000000);
            break;
        }
    }
    return 0;
}
