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

SqlQuery build_sql(const Plan& plan);

}  // namespace tessaro::gateway
