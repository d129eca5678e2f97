#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::gateway {

// One entry of a `select` list: `*`, a column (optionally `alias:column`), or an
// embedded related table with its own list.
struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    std::string name;
    std::string alias;   // empty: the name itself
    std::string hint;    // `table!hint(...)`: foreign key constraint or column
    bool inner = false;  // `table!inner(...)`
    std::vector<SelectItem> children;
};

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, In, Is };

struct Filter {
    std::string column;
    FilterOp op = FilterOp::Eq;
    bool negated = false;
    std::vector<std::string> values;  // one value, or the members of an `in` list
};

struct OrderTerm {
    std::string column;
    bool descending = false;
    std::optional<bool> nulls_first;
};

enum class Action { Read, Insert, Update, Delete, Call };

// What the client asked for, parsed but not yet checked against the schema.
struct RestRequest {
    Action action = Action::Read;
    std::string target;  // table name, or function name for Call
    std::vector<SelectItem> select;
    std::vector<Filter> filters;
    std::vector<OrderTerm> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
    std::optional<std::vector<std::string>> columns;  // `columns` of an array insert
    bool head = false;
    bool singular = false;
    bool count_exact = false;
    bool return_representation = false;
    std::string body;
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct RawRestRequest {
    std::string method;    // GET, HEAD, POST, PATCH, DELETE
    std::string resource;  // path below /rest/v1/, e.g. "members" or "rpc/toggle"
    QueryParams query;     // decoded, in request order
    std::string accept;
    std::string prefer;
    std::string body;
};

// Throws ApiException (PGRST100 and friends) on malformed input.
RestRequest parse_rest_request(const RawRestRequest& raw);

// Exposed for the unit tests of the grammar.
std::vector<SelectItem> parse_select(const std::string& text);
Filter parse_filter(const std::string& column, const std::string& expression);
std::vector<OrderTerm> parse_order(const std::string& text);
std::vector<std::string> parse_columns(const std::string& text);

}  // namespace tessaro::gateway
