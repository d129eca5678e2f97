/*
 * Turns a query plan into one SQL statement plus the list of values bound to its placeholders.
 * build_sql picks the read, mutation or call form by the plan's type and runs it on a new Builder,
 * whose helpers share one parameter list and one alias counter. Names enter the text through
 * quote_ident, while filter values, payloads, arguments and page bounds go through bind. Because
 * placeholders are numbered as they are bound, the parameters may be taken only after the whole
 * text has been put together.
 */
#include "sql_builder.h"

#include <algorithm>
#include <stdexcept>

namespace tessaro::gateway {

// Doubles each quote inside the name, so a"b becomes "a""b" and cannot end the identifier early.
// An empty name or one with a zero byte throws, as PostgreSQL can hold neither.
std::string quote_ident(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos)
        throw std::invalid_argument("invalid identifier");
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// Names the schema outright, so the connection's search_path has no influence on which table or
// function is meant.
std::string qualified(const std::string& table) { return "\"public\"." + quote_ident(table); }

// Serves a single statement: take_params moves the list away, and the alias counter is not reset.
class Builder {
public:
    // The number is the list's size after the push, so the first value is $1. The returned text
    // may be used more than once, as read does with its filters, without binding the value again.
    std::string bind(std::optional<std::string> value) {
        params_.push_back(std::move(value));
        return "$" + std::to_string(params_.size());
    }
    std::string alias() { return "t" + std::to_string(next_alias_++); }
    std::vector<std::optional<std::string>> take_params() { return std::move(params_); }

    std::string filter_sql(const Filter& f, const std::string& alias) {
        const std::string col = alias + "." + quote_ident(f.column);
        std::string sql;
        // Binds on each call, so it runs only inside the chosen case. An empty value list makes
        // at(0) throw std::out_of_range.
        auto binary = [&](const char* op) { return col + " " + op + " " + bind(f.values.at(0)); };
        switch (f.op) {
            case FilterOp::Eq:
                sql = binary("=");
                break;
            case FilterOp::Neq:
                sql = binary("<>");
                break;
            case FilterOp::Gt:
                sql = binary(">");
                break;
            case FilterOp::Gte:
                sql = binary(">=");
                break;
            case FilterOp::Lt:
                sql = binary("<");
                break;
            case FilterOp::Lte:
                sql = binary("<=");
                break;
            case FilterOp::Like:
            case FilterOp::Ilike: {
                // Works on a copy, as the filter is const. The pattern Jo* is bound as Jo%, and a
                // % or _ already in the value keeps its meaning in LIKE.
                std::string pattern = f.values.at(0);
                for (char& c : pattern)
                    if (c == '*') c = '%';
                sql = col + (f.op == FilterOp::Like ? " LIKE " : " ILIKE ") + bind(pattern);
                break;
            }
            case FilterOp::In: {
                // IN () is not valid SQL. The word false matches no row, and a negated filter
                // becomes NOT (false), which matches every row.
                if (f.values.empty()) {
                    sql = "false";
                    break;
                }
                sql = col + " IN (";
                // One placeholder per value: with one parameter already bound, two values give IN
                // ($2, $3).
                for (size_t i = 0; i < f.values.size(); ++i)
                    sql += (i ? ", " : "") + bind(f.values[i]);
                sql += ")";
                break;
            }
            case FilterOp::Is: {
                const std::string& v = f.values.at(0);
                // The value only selects a fixed keyword and does not enter the text; anything but
                // null, true and false ends up as IS UNKNOWN.
                sql = col + (v == "null"    ? " IS NULL"
                             : v == "true"  ? " IS TRUE"
                             : v == "false" ? " IS FALSE"
                                            : " IS UNKNOWN");
                break;
            }
        }
        // The brackets make NOT cover the whole comparison. A NULL column makes both the
        // comparison and its negation NULL, so such a row is dropped either way.
        return f.negated ? "NOT (" + sql + ")" : sql;
    }

    std::string where_sql(const std::vector<Filter>& filters, const std::string& alias,
                          std::vector<std::string> extra = {}) {
        // Conditions handed in by the caller come first and the filters follow, all joined by AND.
        // When both lists are empty the result is empty too, without a dangling WHERE.
        for (const auto& f : filters) extra.push_back(filter_sql(f, alias));
        if (extra.empty()) return "";
        std::string sql = " WHERE ";
        for (size_t i = 0; i < extra.size(); ++i) sql += (i ? " AND " : "") + extra[i];
        return sql;
    }

    std::string join_condition(const EmbedPlan& e, const std::string& child,
                               const std::string& parent) {
        // In each pair the first name belongs to the child and the second to the parent. The plan
        // must supply at least one pair, because callers put the result straight after WHERE.
        std::string sql;
        for (size_t i = 0; i < e.join.size(); ++i)
            sql += (i ? " AND " : "") + child + "." + quote_ident(e.join[i].first) + " = " +
                   parent + "." + quote_ident(e.join[i].second);
        return sql;
    }

    // Column list of one level; embeds become correlated subqueries producing JSON.
    std::string items_sql(const std::vector<PlanItem>& items, const std::string& alias,
                          std::vector<std::string>& inner_conditions) {
        // Calls itself for embeds, once per nesting level. Conditions that must narrow this
        // level's own rows are handed back through inner_conditions, and the caller has to put
        // them into its WHERE.
        std::string sql;
        for (const auto& item : items) {
            if (!sql.empty()) sql += ", ";
            switch (item.kind) {
                case PlanItem::Kind::Star:
                    sql += alias + ".*";
                    break;
                case PlanItem::Kind::Column:
                    sql +=
                        alias + "." + quote_ident(item.column) + " AS " + quote_ident(item.output);
                    break;
                case PlanItem::Kind::Embed: {
                    const EmbedPlan& e = *item.embed;
                    // A new alias per embed keeps a table apart from itself when it is embedded in
                    // its own rows: the parent may be t0 and the child t1.
                    const std::string child = this->alias();
                    // A separate list, so that an inner embed one level down narrows the child
                    // rows and not this level's.
                    std::vector<std::string> child_inner;
                    const std::string columns = items_sql(e.read.items, child, child_inner);
                    std::vector<std::string> conditions = child_inner;
                    conditions.insert(conditions.begin(), join_condition(e, child, alias));
                    std::string where = " WHERE ";
                    for (size_t i = 0; i < conditions.size(); ++i)
                        where += (i ? " AND " : "") + conditions[i];
                    const std::string rows = "SELECT " + columns + " FROM " +
                                             qualified(e.read.table) + " AS " + child + where;
                    // To-many yields an array, with [] when nothing matches. To-one yields an
                    // object or NULL, and LIMIT 1 is needed because a subquery used as a value may
                    // return only one row.
                    if (e.to_many)
                        sql +=
                            "(SELECT coalesce(json_agg(_e), '[]'::json) FROM (" + rows + ") AS _e)";
                    else
                        sql += "(SELECT row_to_json(_e) FROM (" + rows + " LIMIT 1) AS _e)";
                    sql += " AS " + quote_ident(item.output);
                    // A subquery in the column list cannot remove its parent row, so an inner
                    // embed adds an EXISTS test to the parent's conditions. The probe has its own
                    // alias, as the child's is visible only inside its subquery.
                    if (e.inner) {
                        const std::string probe = this->alias();
                        inner_conditions.push_back(
                            "EXISTS (SELECT 1 FROM " + qualified(e.read.table) + " AS " + probe +
                            " WHERE " + join_condition(e, probe, alias) + ")");
                    }
                    break;
                }
            }
        }
        return sql.empty() ? "" : sql;
    }

    std::string order_sql(const std::vector<OrderTerm>& order, const std::string& alias) {
        if (order.empty()) return "";
        std::string sql = " ORDER BY ";
        for (size_t i = 0; i < order.size(); ++i) {
            const auto& o = order[i];
            sql += (i ? ", " : "") + alias + "." + quote_ident(o.column) +
                   (o.descending ? " DESC" : " ASC");
            // Without an explicit choice PostgreSQL decides: NULLs come last for ASC and first for
            // DESC.
            if (o.nulls_first) sql += *o.nulls_first ? " NULLS FIRST" : " NULLS LAST";
        }
        return sql;
    }

    static std::string body_sql(bool singular, const std::string& row = "_t") {
        // json_agg over no rows is NULL, hence the coalesce: a singular answer becomes the text
        // null and a list becomes []. A singular answer shows only the first row; the count
        // selected beside it reveals whether there were more.
        return singular ? "coalesce((json_agg(" + row + ") -> 0)::text, 'null')"
                        : "coalesce(json_agg(" + row + "), '[]'::json)::text";
    }

    // The value is bound as text, and the cast fixes its type for the arithmetic with count(*).
    std::string bind_count(long long n) { return bind(std::to_string(n)) + "::bigint"; }

    std::string page_sql(const ReadPlan& r) {
        std::string sql;
        if (r.limit) sql += " LIMIT " + bind(std::to_string(*r.limit));
        if (r.offset) sql += " OFFSET " + bind(std::to_string(*r.offset));
        return sql;
    }

    SqlQuery read(const ReadPlan& r, bool singular, bool count_exact, bool head) {
        const std::string a = alias();
        std::vector<std::string> inner;
        const std::string columns = items_sql(r.items, a, inner);
        const std::string where = where_sql(r.filters, a, inner);
        const std::string source = " FROM " + qualified(r.table) + " AS " + a + where;
        // Without limit and offset the page is the whole result, so its own count(*) is also the
        // total and no window is needed.
        const bool whole_set = !r.limit && !r.offset;
        // A HEAD request transfers no rows, so none are turned into JSON; with a count the
        // rows of the page follow from the total.
        if (head && count_exact) {
            // With 25 matches, offset 20 and limit 10 this gives least(greatest(25 - 20, 0), 10) =
            // 5; with offset 30 it gives 0.
            std::string rows = "count(*)";
            if (r.offset) rows = "greatest(" + rows + " - " + bind_count(*r.offset) + ", 0)";
            if (r.limit) rows = "least(" + rows + ", " + bind_count(*r.limit) + ")";
            return {"SELECT NULL::text, " + rows + ", count(*)" + source, take_params()};
        }
        if (head) {
            // The limit has to act inside the subquery, before the rows are counted. Sorting is
            // left out because it does not change their number.
            std::string page = "SELECT 1" + source + page_sql(r);
            return {"SELECT NULL::text, count(*), NULL::bigint FROM (" + page + ") AS _t",
                    take_params()};
        }
        const std::string ordered = source + order_sql(r.order, a);
        if (!count_exact || whole_set) {
            const std::string total = count_exact ? "count(*)" : "NULL::bigint";
            // Braced initialisers are evaluated from left to right, so page_sql has bound its
            // values before take_params empties the list.
            return {"SELECT " + body_sql(singular, "_t") + ", count(*), " + total +
                        " FROM (SELECT " + columns + ordered + page_sql(r) + ") AS _t",
                    take_params()};
        }
        // A page with the exact total from the same scan: the window counts before LIMIT.
        // Only a page past the end has no row to carry the total, and counts again.
        const std::string page = "SELECT _r AS pgrst_row, count(*) OVER () AS pgrst_total FROM " +
                                 qualified(r.table) + " AS " + a + " CROSS JOIN LATERAL (SELECT " +
                                 columns + ") AS _r" + where + order_sql(r.order, a) + page_sql(r);
        // Each row of the page carries the same total, so max just picks it out. Only the nested
        // row _r goes into the JSON, which keeps pgrst_total out of the body.
        return {"SELECT " + body_sql(singular, "_t.pgrst_row") +
                    ", count(*), coalesce(max(_t.pgrst_total), (SELECT count(*)" + source +
                    ")) FROM (" + page + ") AS _t",
                take_params()};
    }

    // Only the columns the answer needs come back from the change: a caller may insert
    // into a table whose other columns it may not read.
    static std::string returning_sql(const ReadPlan& r) {
        // Each name is listed once, since a column returned twice would make later references to
        // it ambiguous. Selecting id, joining an embed on id and sorting by id still returns one
        // id.
        std::vector<std::string> names;
        const auto add = [&names](const std::string& name) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        };
        for (const auto& item : r.items) {
            if (item.kind == PlanItem::Kind::Star) return "pgrst_target.*";
            if (item.kind == PlanItem::Kind::Column) add(item.column);
            // The embed's subquery refers to its parent row through these columns, so they must
            // come back even if the answer does not show them.
            if (item.kind == PlanItem::Kind::Embed)
                for (const auto& join : item.embed->join) add(join.second);
        }
        for (const auto& o : r.order) add(o.column);
        // RETURNING needs at least one expression, even when no column is wanted.
        if (names.empty()) return "1";
        std::string sql;
        for (const auto& name : names)
            sql += (sql.empty() ? "" : ", ") + std::string("pgrst_target.") + quote_ident(name);
        return sql;
    }

    SqlQuery mutation(const MutationPlan& m, bool singular) {
        const std::string target = qualified(m.table);
        std::string statement;
        if (m.action == Action::Insert) {
            const std::string payload = bind(m.payload);
            std::string columns;
            // The same list serves as target and as SELECT list, so the order agrees. Columns
            // outside it are not mentioned, and the table's defaults fill them.
            for (const auto& c : m.payload_columns)
                columns += (columns.empty() ? "" : ", ") + quote_ident(c);
            if (columns.empty())
                statement = "INSERT INTO " + target + " AS pgrst_target DEFAULT VALUES";
            else
                statement = "INSERT INTO " + target + " AS pgrst_target (" + columns + ") SELECT " +
                            columns + " FROM json_populate_recordset(NULL::" + target + ", " +
                            payload + "::json)";
        } else if (m.action == Action::Update) {
            const std::string payload = bind(m.payload);
            std::string sets;
            // Reads each new value from the payload row, which json_populate_record has converted
            // to the table's column types. The plan must name at least one column, as SET cannot
            // be empty.
            for (const auto& c : m.payload_columns)
                sets +=
                    (sets.empty() ? "" : ", ") + quote_ident(c) + " = pgrst_body." + quote_ident(c);
            // The payload is bound before the filters, so it is $1 and the filter values start at
            // $2.
            statement = "UPDATE " + target + " AS pgrst_target SET " + sets +
                        " FROM json_populate_record(NULL::" + target + ", " + payload +
                        "::json) AS pgrst_body" + where_sql(m.filters, "pgrst_target");
        } else {
            statement =
                "DELETE FROM " + target + " AS pgrst_target" + where_sql(m.filters, "pgrst_target");
        }
        if (!m.representation) {
            // No column is read back, so the table's read policies are not asked.
            return {
                "WITH pgrst_mutation AS (" + statement +
                    " RETURNING 1) SELECT NULL::text, count(*), NULL::bigint FROM pgrst_mutation",
                take_params()};
        }
        // The outer SELECT reads the changed rows from the CTE's RETURNING. Embedded tables are
        // read with the snapshot from before the statement, so they do not show what it changed.
        const std::string a = alias();
        std::vector<std::string> inner;
        const std::string columns = items_sql(m.returning.items, a, inner);
        std::string text = "WITH pgrst_mutation AS (" + statement + " RETURNING " +
                           returning_sql(m.returning) + ") SELECT " + body_sql(singular) +
                           ", count(*), NULL::bigint FROM (SELECT " + columns +
                           " FROM pgrst_mutation AS " + a + where_sql({}, a, inner) +
                           order_sql(m.returning.order, a) + ") AS _t";
        return {text, take_params()};
    }

    SqlQuery call(const CallPlan& c, bool singular, std::optional<size_t> answer_limit) {
        std::string args;
        // Arguments are passed by name, so their order in the plan need not match the function's
        // declaration.
        for (const auto& [name, value] : c.arguments)
            args += (args.empty() ? "" : ", ") + quote_ident(name) + " := " + bind(value);
        const std::string invocation = qualified(c.function) + "(" + args + ")";
        std::string text;
        if (c.returns_void)
            text =
                "SELECT NULL::text, count(*), NULL::bigint FROM (SELECT " + invocation + ") AS _t";
        else if (c.returns_set)
            text = "SELECT " + body_sql(singular) + ", count(*), NULL::bigint FROM " + invocation +
                   " AS _t";
        else {
            std::string answer = "to_json(_t.pgrst_result)::text";
            // Only this single-value form applies the limit; void and set-returning calls ignore
            // it. Its placeholder follows those of the arguments.
            if (answer_limit)
                answer = "private.answer_within_limit(" + answer + ", " +
                         bind(std::to_string(*answer_limit)) + "::bigint)";
            text = "SELECT " + answer + ", 1::bigint, NULL::bigint FROM (SELECT " + invocation +
                   " AS pgrst_result) AS _t";
        }
        return {text, take_params()};
    }

private:
    std::vector<std::optional<std::string>> params_;
    int next_alias_ = 0;
};

}  // namespace

// Each call starts with a new Builder, so numbering begins again at $1 and t0. The count and head
// flags matter only to reads, and a body that is neither a read nor a mutation must be a CallPlan,
// or std::get throws.
SqlQuery build_sql(const Plan& plan, std::optional<size_t> answer_limit) {
    Builder b;
    if (const auto* r = std::get_if<ReadPlan>(&plan.body))
        return b.read(*r, plan.singular, plan.count_exact, plan.head);
    if (const auto* m = std::get_if<MutationPlan>(&plan.body)) return b.mutation(*m, plan.singular);
    return b.call(std::get<CallPlan>(plan.body), plan.singular, answer_limit);
}

}  // namespace tessaro::gateway
