#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rest_request.h"
#include "schema_cache.h"

namespace tessaro::gateway {

struct EmbedPlan;

struct PlanItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    std::string column;  // for Column
    std::string output;  // JSON key of Column and Embed
    std::shared_ptr<EmbedPlan> embed;
};

// A read of one table, every name checked against the schema cache.
struct ReadPlan {
    std::string table;
    std::vector<PlanItem> items;
    std::vector<Filter> filters;
    std::vector<OrderTerm> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
};

struct EmbedPlan {
    bool to_many = false;
    bool inner = false;
    // pairs of (column of the embedded table, column of the enclosing table)
    std::vector<std::pair<std::string, std::string>> join;
    ReadPlan read;
};

struct MutationPlan {
    Action action = Action::Insert;
    std::string table;
    std::vector<std::string> payload_columns;  // Insert/Update
    std::string payload;                       // JSON array (Insert) or object (Update)
    std::vector<Filter> filters;
    bool representation = false;
    ReadPlan returning;  // items only; reads the mutated rows
};

struct CallPlan {
    std::string function;
    std::vector<std::pair<std::string, std::optional<std::string>>> arguments;  // name → text value
    bool returns_set = false;
    bool returns_void = false;
};

struct Plan {
    std::variant<ReadPlan, MutationPlan, CallPlan> body;
    bool singular = false;
    bool count_exact = false;
    bool head = false;
};

// Throws ApiException for unknown tables, columns, relationships or functions.
Plan plan_request(const RestRequest& request, const SchemaCache& schema);

}  // namespace tessaro::gateway
