#pragma once
#include <optional>
#include <string>
#include <vector>

#include "query_plan.h"

namespace tessaro::gateway {

// SQL text with $n placeholders and the values bound to them, in order.
// Every statement answers one row: (body text, rows in the answer, total count or NULL).
struct SqlQuery {
    std::string text;
    std::vector<std::optional<std::string>> params;
};

// The one place where an identifier becomes SQL text.
std::string quote_ident(const std::string& name);

// With an answer limit, a call's single answer is checked against it inside the statement
// (private.answer_within_limit), so its transaction may commit in the same round trip.
SqlQuery build_sql(const Plan& plan, std::optional<size_t> answer_limit = std::nullopt);

// The error the database raises for an answer over the limit.
inline constexpr const char* kAnswerOverLimit = "54T01";

}  // namespace tessaro::gateway
