#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "api_error.h"
#include "http_answer.h"
#include "query_plan.h"

namespace tessaro::gateway {

// What the executor read back from the request's statement.
struct QueryResult {
    std::optional<std::string> body;            // JSON text; none for HEAD and minimal answers
    long long rows = 0;                         // rows in the answer (or touched, for changes)
    std::optional<long long> total;             // the exact count, when asked for
    bool too_large = false;                     // reading stopped once the body passed the limit
    std::optional<std::string> status_setting;  // a function's `response.status`, as text
};

// The answer, and whether the transaction may commit: a refused answer never hides a
// change that happened.
struct StagedAnswer {
    HttpAnswer answer;
    bool commit = true;
};

HttpAnswer error_answer(const ApiError& error);

// A server function may choose its answer's status through `response.status` (the door's
// throttle answers 429 while keeping the failures it recorded); anything but a status
// code from 100 to 599 is ignored.
std::optional<int> status_from_setting(const std::optional<std::string>& setting);

// A request answered without a statement (an update with nothing to change).
std::optional<HttpAnswer> answer_without_statement(const Plan& plan);

// True when the commit must wait until the answer is known to be acceptable (row
// count for a single object, size for changes that return a body). A single-value call's
// statement checks its answer's size itself, so it must be built with an answer limit.
bool commit_waits_for_answer(const Plan& plan);

StagedAnswer stage_response(const Plan& plan, QueryResult result, size_t max_response_bytes);

}  // namespace tessaro::gateway
