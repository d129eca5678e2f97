/*
 * Turns a plan and its query result into status, headers and body, and decides whether the
 * transaction may commit. Before the statement runs, commit_waits_for_answer tells the executor
 * whether to hold back the commit; afterwards stage_response either refuses with commit off or
 * builds the answer. Both use singular_applies, so a plan that can fail on its row count also has
 * its commit held back. An update without columns takes a separate path that needs no query
 * result.
 */
#include "response_stage.h"

#include <utility>
#include <variant>

namespace tessaro::gateway {
namespace {

constexpr const char* kObjectType = "application/vnd.pgrst.object+json; charset=utf-8";

std::string content_range(long long offset, long long rows, std::optional<long long> total) {
    const std::string total_text = total ? std::to_string(*total) : "*";
    if (rows <= 0) return "*/" + total_text;
    return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + total_text;
}

// A call that returns a single value has no row set to count, so asking for one object cannot fail
// there.
bool singular_applies(const Plan& plan) {
    const auto* call = std::get_if<CallPlan>(&plan.body);
    return plan.singular && !(call && !call->returns_set);
}

StagedAnswer refused(const ApiError& error) { return {error_answer(error), false}; }

std::string preference_applied(const Plan& plan) {
    std::string applied;
    const auto* mutation = std::get_if<MutationPlan>(&plan.body);
    if (mutation && mutation->representation) applied = "return=representation";
    if (plan.count_exact && std::holds_alternative<ReadPlan>(plan.body))
        applied += (applied.empty() ? "" : ", ") + std::string("count=exact");
    return applied;
}

}  // namespace

HttpAnswer error_answer(const ApiError& error) {
    HttpAnswer a;
    a.status = error.status;
    // Messages may quote request text, which need not be valid UTF-8.
    a.body = error.to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return a;
}

std::optional<HttpAnswer> answer_without_statement(const Plan& plan) {
    const auto* mutation = std::get_if<MutationPlan>(&plan.body);
    if (!mutation || mutation->action != Action::Update || !mutation->payload_columns.empty())
        return std::nullopt;
    // An update that changes nothing returns zero rows, which cannot satisfy a request for exactly
    // one object.
    if (plan.singular && mutation->representation)
        return error_answer(errors::singular_mismatch(0));
    HttpAnswer a;
    a.status = mutation->representation ? 200 : 204;
    if (mutation->representation) {
        a.body = "[]";
        a.headers.emplace_back("Preference-Applied", "return=representation");
    } else {
        a.content_type.clear();
    }
    return a;
}

// When this is false, COMMIT travels in the same batch as the statement, so a refusal afterwards
// could no longer undo a change. A read of many rows needs no waiting, as there is nothing to
// undo.
bool commit_waits_for_answer(const Plan& plan) {
    const auto* mutation = std::get_if<MutationPlan>(&plan.body);
    const auto* call = std::get_if<CallPlan>(&plan.body);
    // A single-value call's answer is checked against the size limit by the statement itself
    // (build_sql with an answer limit); a set's answer is measured here, after the statement.
    const bool body_may_change_data =
        (mutation && mutation->representation) || (call && call->returns_set);
    return singular_applies(plan) || body_may_change_data;
}

std::optional<int> status_from_setting(const std::optional<std::string>& setting) {
    // Capping the length at three digits before the arithmetic keeps the int from overflowing.
    // "429" builds up as 4, 42, 429, while "099" becomes 99 and is ignored.
    if (!setting || setting->empty() || setting->size() > 3) return std::nullopt;
    int status = 0;
    for (char c : *setting) {
        if (c < '0' || c > '9') return std::nullopt;
        status = status * 10 + (c - '0');
    }
    if (status < 100 || status > 599) return std::nullopt;
    return status;
}

StagedAnswer stage_response(const Plan& plan, QueryResult result, size_t max_response_bytes) {
    // Both refusals come before anything is built, and both turn the commit off. A body of exactly
    // the limit still passes.
    if (result.too_large || (result.body && result.body->size() > max_response_bytes))
        return refused(errors::response_too_large(max_response_bytes));
    if (singular_applies(plan) && result.rows != 1)
        return refused(errors::singular_mismatch(result.rows));

    std::string body = std::move(result.body).value_or("");
    HttpAnswer a;
    if (plan.singular) a.content_type = kObjectType;
    if (const auto* read = std::get_if<ReadPlan>(&plan.body)) {
        const long long offset = read->offset.value_or(0);
        // A HEAD answer transfers no rows, so it names only the total.
        a.headers.emplace_back("Content-Range",
                               plan.head ? content_range(0, 0, result.total)
                                         : content_range(offset, result.rows, result.total));
        // With a total of 95, offset 0 and 10 rows give 206, while offset 90 and 5 rows reach the
        // end and give 200. Without an exact count the answer cannot be known to be partial and
        // stays 200.
        const bool partial = result.total && offset + result.rows < *result.total;
        a.status = partial && !plan.singular ? 206 : 200;
        if (!plan.head) a.body = std::move(body);
    } else if (const auto* mutation = std::get_if<MutationPlan>(&plan.body)) {
        if (mutation->action == Action::Insert) {
            a.status = 201;
            a.headers.emplace_back("Content-Range", "*/*");
        } else {
            a.status = mutation->representation ? 200 : 204;
            a.headers.emplace_back("Content-Range", content_range(0, result.rows, std::nullopt));
        }
        if (mutation->representation) a.body = std::move(body);
    } else {
        const auto& call = std::get<CallPlan>(plan.body);
        a.status = call.returns_void ? 204 : 200;
        if (!call.returns_void) a.body = std::move(body);
        if (const auto chosen = status_from_setting(result.status_setting)) a.status = *chosen;
    }
    if (const std::string applied = preference_applied(plan); !applied.empty())
        a.headers.emplace_back("Preference-Applied", applied);
    // Tested last, because the status a function chose may have replaced the one set above.
    if (a.status == 204) a.content_type.clear();
    return {std::move(a), true};
}

}  // namespace tessaro::gateway
