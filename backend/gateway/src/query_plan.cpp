/*
 * Checks a parsed REST request against the schema cache and turns it into a plan for a read, a
 * mutation or a function call. plan_request picks the branch; plan_items resolves the select list
 * for reads and for rows handed back by mutations, calling itself for each embedded table. Tables,
 * columns and functions are looked up in the schema before they enter the plan, and a request that
 * does not fit ends in an ApiException. No state is kept between calls.
 */
#include "query_plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "api_error.h"
#include "request_limits.h"

namespace tessaro::gateway {
namespace {

const Table& require_table(const SchemaCache& schema, const std::string& name) {
    const Table* table = schema.find_table(name);
    if (!table) throw ApiException{errors::table_not_found(name)};
    return *table;
}

void require_column(const Table& table, const std::string& column) {
    if (!table.has_column(column)) throw ApiException{errors::column_not_found(table.name, column)};
}

// An empty hint accepts every key. Otherwise it has to be the constraint's name or the key's only
// column, so a key over several columns can be picked by constraint name alone.
bool matches_hint(const ForeignKey& fk, const std::string& hint) {
    if (hint.empty()) return true;
    return fk.constraint == hint || (fk.columns.size() == 1 && fk.columns[0] == hint);
}

// Looks for foreign keys between the two tables in both directions and insists on exactly one. In
// each join pair the embedded table's column comes first: with orders.customer_id pointing at
// customers.id, customers inside orders gives (id, customer_id) and to_many false, while orders
// inside customers gives (customer_id, id) and to_many true.
EmbedPlan resolve_relationship(const SchemaCache& schema, const Table& parent,
                               const SelectItem& item) {
    if (!schema.find_table(item.name))
        throw ApiException{errors::relationship_not_found(parent.name, item.name)};
    std::vector<EmbedPlan> candidates;
    for (const auto& fk : schema.foreign_keys) {
        if (!matches_hint(fk, item.hint)) continue;
        if (fk.table == parent.name && fk.referenced_table == item.name) {
            EmbedPlan e;  // the enclosing row points at one embedded row
            e.to_many = false;
            for (size_t i = 0; i < fk.columns.size(); ++i)
                e.join.emplace_back(fk.referenced_columns[i], fk.columns[i]);
            candidates.push_back(std::move(e));
        }
        // Not an else: a key from a table to itself matches both directions and yields two
        // candidates, which ends as ambiguous.
        if (fk.referenced_table == parent.name && fk.table == item.name) {
            EmbedPlan e;  // many embedded rows point at the enclosing row
            e.to_many = true;
            for (size_t i = 0; i < fk.columns.size(); ++i)
                e.join.emplace_back(fk.columns[i], fk.referenced_columns[i]);
            candidates.push_back(std::move(e));
        }
    }
    if (candidates.empty())
        throw ApiException{errors::relationship_not_found(parent.name, item.name)};
    // Two keys between the same tables, say a billing and a shipping address, end here unless the
    // request's hint singles one out.
    if (candidates.size() > 1)
        throw ApiException{errors::ambiguous_relationship(parent.name, item.name)};
    candidates[0].inner = item.inner;
    return std::move(candidates[0]);
}

// Keeps the order of the select list. Names are checked against `table`, and the children of an
// embed against the embedded table, to whatever depth the request nests them.
std::vector<PlanItem> plan_items(const SchemaCache& schema, const Table& table,
                                 const std::vector<SelectItem>& select) {
    std::vector<PlanItem> items;
    for (const auto& s : select) {
        PlanItem p;
        switch (s.kind) {
            case SelectItem::Kind::Star:
                p.kind = PlanItem::Kind::Star;
                break;
            case SelectItem::Kind::Column:
                require_column(table, s.name);
                p.kind = PlanItem::Kind::Column;
                p.column = s.name;
                // The alias only renames the output; the column itself is looked up by its real
                // name.
                p.output = s.alias.empty() ? s.name : s.alias;
                break;
            case SelectItem::Kind::Embed: {
                // The relationship is settled first, because it fills in the join and direction;
                // the embedded read then gets its table and items.
                auto embed = std::make_shared<EmbedPlan>(resolve_relationship(schema, table, s));
                const Table& child = require_table(schema, s.name);
                embed->read.table = child.name;
                embed->read.items = plan_items(schema, child, s.children);
                p.kind = PlanItem::Kind::Embed;
                p.output = s.alias.empty() ? s.name : s.alias;
                p.embed = std::move(embed);
                break;
            }
        }
        items.push_back(std::move(p));
    }
    return items;
}

void check_filters(const Table& table, const std::vector<Filter>& filters) {
    for (const auto& f : filters) require_column(table, f.column);
}

// Excessive nesting gets an error of its own that names the limit; any other parse failure, an
// empty body included, is reported as invalid JSON.
nlohmann::json parse_json_body(const std::string& body) {
    auto parsed = parse_json_bounded(body);
    if (parsed.verdict == BoundedJson::Verdict::TooDeep)
        throw ApiException{errors::body_too_deep(kMaxJsonDepth)};
    if (parsed.verdict != BoundedJson::Verdict::Ok)
        throw ApiException{errors::invalid_body("Empty or invalid json")};
    return std::move(parsed.value);
}

// A fixed order lets key sets be compared as lists: {"b":1,"a":2} and {"a":3,"b":4} both give a,
// b.
std::vector<std::string> sorted_keys(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Builds the plan for inserts, updates and deletes. The select list is resolved only when the
// caller wants the changed rows back.
MutationPlan plan_mutation(const RestRequest& request, const SchemaCache& schema,
                           const Table& table) {
    MutationPlan m;
    m.action = request.action;
    m.table = table.name;
    m.representation = request.return_representation;
    if (m.representation) m.returning.items = plan_items(schema, table, request.select);
    m.returning.table = table.name;

    if (request.action == Action::Insert) {
        auto payload = parse_json_body(request.body);
        // A single object becomes an array of one, so the checks below and the plan's payload know
        // one shape for inserts.
        if (payload.is_object()) payload = nlohmann::json::array({payload});
        if (!payload.is_array()) throw ApiException{errors::invalid_body("Empty or invalid json")};
        for (const auto& row : payload)
            if (!row.is_object()) throw ApiException{errors::invalid_body("Empty or invalid json")};
        // An explicit column list replaces the comparison of keys, so rows may then differ.
        // Without it the first row sets the columns and the others must have exactly the same
        // keys: [{"a":1},{"a":2,"b":3}] is refused. An empty array leaves the column list empty.
        if (request.columns) {
            m.payload_columns = *request.columns;
        } else if (!payload.empty()) {
            m.payload_columns = sorted_keys(payload[0]);
            for (const auto& row : payload)
                if (sorted_keys(row) != m.payload_columns)
                    throw ApiException{errors::invalid_body("All object keys must match")};
        }
        for (const auto& c : m.payload_columns)
            if (!table.has_column(c))
                throw ApiException{errors::payload_column_not_found(table.name, c)};
        m.payload = payload.dump();
        // An insert has no existing rows to select, so a filter is refused instead of being
        // silently dropped.
        if (!request.filters.empty())
            throw ApiException{errors::unsupported("Filters are not allowed on inserts")};
    } else if (request.action == Action::Update) {
        auto payload = parse_json_body(request.body);
        if (!payload.is_object()) throw ApiException{errors::invalid_body("Empty or invalid json")};
        // Only the columns listed here are checked against the table; without an explicit list
        // they are the keys of the body.
        m.payload_columns = request.columns ? *request.columns : sorted_keys(payload);
        for (const auto& c : m.payload_columns)
            if (!table.has_column(c))
                throw ApiException{errors::payload_column_not_found(table.name, c)};
        m.payload = payload.dump();
    }
    // Shared by updates and deletes. A delete arrives here without its body having been looked at.
    if (request.action != Action::Insert) {
        check_filters(table, request.filters);
        // Mass changes need at least one filter, as on the hosted platform.
        if (request.filters.empty())
            throw ApiException{
                errors::missing_where(request.action == Action::Update ? "UPDATE" : "DELETE")};
        m.filters = request.filters;
    }
    return m;
}

// A string loses its JSON quotes, everything else keeps its JSON spelling: "abc" gives abc, 5
// gives 5 and [1,2] gives [1,2].
std::string text_of(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Picks the function by name and argument names. Among several of the same name, the first that
// fits wins: arguments without a default must all be sent, and no unknown key may be. For f(a, b
// with default), {"a":1} fits, while {"b":1} lacks a and {"a":1,"c":2} has an unknown c.
CallPlan plan_call(const RestRequest& request, const SchemaCache& schema) {
    nlohmann::json args = nlohmann::json::object();
    // An empty body is a call without arguments, not a parse error.
    if (!request.body.empty()) {
        args = parse_json_body(request.body);
        if (!args.is_object()) throw ApiException{errors::invalid_body("Empty or invalid json")};
    }
    const auto keys = sorted_keys(args);
    // Used only in the error, to show which argument names were looked for, as in "a, b".
    std::string key_list;
    for (const auto& k : keys) key_list += (key_list.empty() ? "" : ", ") + k;

    auto [begin, end] = schema.functions.equal_range(request.target);
    for (auto it = begin; it != end; ++it) {
        const Function& fn = it->second;
        std::set<std::string> names;
        bool fits = true;
        for (const auto& a : fn.arguments) {
            // Names are collected for arguments with defaults too, so that sending one of them is
            // not taken for an unknown key.
            names.insert(a.name);
            if (!a.has_default && !args.contains(a.name)) fits = false;
        }
        for (const auto& k : keys)
            if (!names.count(k)) fits = false;
        if (!fits) continue;
        CallPlan call;
        call.function = fn.name;
        call.returns_set = fn.returns_set;
        call.returns_void = fn.returns_void;
        // Only the arguments sent are passed on; one left out is absent from the plan and not
        // turned into a null. A JSON null becomes an empty optional, whereas the string "null"
        // stays text.
        for (const auto& k : keys) {
            const auto& v = args[k];
            call.arguments.emplace_back(
                k, v.is_null() ? std::nullopt : std::optional<std::string>(text_of(v)));
        }
        return call;
    }
    // Reached both when no function has this name and when none of that name accepts these
    // arguments.
    throw ApiException{errors::function_not_found(request.target, key_list)};
}

}  // namespace

Plan plan_request(const RestRequest& request, const SchemaCache& schema) {
    Plan plan;
    plan.singular = request.singular;
    plan.count_exact = request.count_exact;
    plan.head = request.head;
    if (request.action == Action::Call) {
        // Refused openly, since a call plan has no place for either and they would otherwise be
        // lost.
        if (!request.filters.empty() || !request.order.empty())
            throw ApiException{
                errors::unsupported("Filters and ordering are not supported on function calls")};
        plan.body = plan_call(request, schema);
        return plan;
    }
    // Comes after the branch for calls, whose target names a function and not a table.
    const Table& table = require_table(schema, request.target);
    if (request.action == Action::Read) {
        ReadPlan read;
        read.table = table.name;
        read.items = plan_items(schema, table, request.select);
        // Filter and order columns must belong to the table itself, though they need not appear in
        // the select list.
        check_filters(table, request.filters);
        read.filters = request.filters;
        for (const auto& o : request.order) require_column(table, o.column);
        read.order = request.order;
        read.limit = request.limit;
        read.offset = request.offset;
        plan.body = std::move(read);
    } else {
        // Tested before the body is parsed, so this error comes ahead of any complaint about the
        // payload.
        if (request.limit || request.offset)
            throw ApiException{
                errors::unsupported("Limits are not supported on inserts, updates and deletes")};
        auto mutation = plan_mutation(request, schema, table);
        // Ordering applies to the rows handed back.
        for (const auto& o : request.order) require_column(table, o.column);
        mutation.returning.order = request.order;
        plan.body = std::move(mutation);
    }
    return plan;
}

}  // namespace tessaro::gateway
