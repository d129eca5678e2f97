#include "rest_request.h"

#include <gtest/gtest.h>

#include "api_error.h"

namespace tessaro::gateway {
namespace {

std::string describe(const std::vector<SelectItem>& items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += ",";
        switch (i.kind) {
            case SelectItem::Kind::Star:
                out += "*";
                break;
            case SelectItem::Kind::Column:
                out += (i.alias.empty() ? "" : i.alias + ":") + i.name;
                break;
            case SelectItem::Kind::Embed:
                out += (i.alias.empty() ? "" : i.alias + ":") + i.name +
                       (i.hint.empty() ? "" : "!" + i.hint) + (i.inner ? "!inner" : "") + "[" +
                       describe(i.children) + "]";
                break;
        }
    }
    return out;
}

struct SelectCase {
    std::string input;
    std::string parsed;  // empty: must be rejected with PGRST100
};

TEST(ParseSelect, AcceptsTheListsTheScreensSendAndRejectsTheRest) {
    const SelectCase cases[] = {
        {"*", "*"},
        {"id", "id"},
        {"id,name", "id,name"},
        {"*,member_categories(name,color)", "*,member_categories[name,color]"},
        {"event_id,events(name)", "event_id,events[name]"},
        {"organizations(id,name,slug)", "organizations[id,name,slug]"},
        {"id, name , events( name )", "id,name,events[name]"},
        {"label:name", "label:name"},
        {"cat:member_categories!members_category_id_fkey(*)",
         "cat:member_categories!members_category_id_fkey[*]"},
        {"members!inner(id)", "members!inner[id]"},
        {"\"odd name\"", "odd name"},
        {"a(b(c(*)))", "a[b[c[*]]]"},
        {"", ""},
        {"*,pg_catalog.pg_authid(*)", ""},
        {"id;drop table members", ""},
        {"id'--", ""},
        {"id)", ""},
        {"events(name", ""},
        {"name::text", ""},
        {"data->x", ""},
        {",id", ""},
        {"id,", ""},
        {"\"unterminated", ""},
        {"a(b(c(d(e(f(g(h(i(*)))))))))", ""},
        {"a(b(c(d(e(f(g(h(*))))))))", "a[b[c[d[e[f[g[h[*]]]]]]]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.parsed.empty()) {
            try {
                parse_select(c.input);
                ADD_FAILURE() << "accepted";
            } catch (const ApiException& e) {
                EXPECT_EQ(e.error.code, "PGRST100");
                EXPECT_EQ(e.error.status, 400);
            }
        } else {
            EXPECT_EQ(describe(parse_select(c.input)), c.parsed);
        }
    }
}

struct FilterCase {
    std::string expression;
    FilterOp op;
    bool negated;
    std::vector<std::string> values;
};

TEST(ParseFilter, ReadsOperatorsAndValuesVerbatim) {
    const FilterCase cases[] = {
        {"eq.abc", FilterOp::Eq, false, {"abc"}},
        {"eq.", FilterOp::Eq, false, {""}},
        {"eq.a.b.c", FilterOp::Eq, false, {"a.b.c"}},
        {"eq.O'Brien; DROP TABLE x;--", FilterOp::Eq, false, {"O'Brien; DROP TABLE x;--"}},
        {"eq.\"quoted\"", FilterOp::Eq, false, {"\"quoted\""}},
        {"neq.1", FilterOp::Neq, false, {"1"}},
        {"not.eq.1", FilterOp::Eq, true, {"1"}},
        {"gte.5", FilterOp::Gte, false, {"5"}},
        {"ilike.*mül*", FilterOp::Ilike, false, {"*mül*"}},
        {"in.(a,b,c)", FilterOp::In, false, {"a", "b", "c"}},
        {"in.()", FilterOp::In, false, {}},
        {"in.(\"a,b\",\"c\\\"d\",e)", FilterOp::In, false, {"a,b", "c\"d", "e"}},
        {"in.(x,)", FilterOp::In, false, {"x", ""}},
        {"is.null", FilterOp::Is, false, {"null"}},
        {"is.TRUE", FilterOp::Is, false, {"true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const Filter f = parse_filter("col", c.expression);
        EXPECT_EQ(f.op, c.op);
        EXPECT_EQ(f.negated, c.negated);
        EXPECT_EQ(f.values, c.values);
    }
}

TEST(ParseFilter, RejectsUnknownOperatorsAndBrokenLists) {
    for (const std::string bad :
         {"abc", "equals.1", "in.a,b", "in.(\"a", "in.(\"a\"b)", "is.maybe", "not.x.1", ";--.1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_filter("col", bad), ApiException);
    }
}

TEST(ParseOrder, ReadsDirectionAndNulls) {
    auto terms = parse_order("last_name.asc,created_at.desc.nullslast,name");
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0].column, "last_name");
    EXPECT_FALSE(terms[0].descending);
    EXPECT_TRUE(terms[1].descending);
    EXPECT_EQ(terms[1].nulls_first, std::optional<bool>(false));
    EXPECT_EQ(terms[2].column, "name");
    for (const std::string bad : {"name.sideways", "", "a;b.asc", "name.asc,"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_order(bad), ApiException);
    }
}

RawRestRequest raw(std::string method, std::string resource, QueryParams query = {},
                   std::string accept = "", std::string prefer = "") {
    return {std::move(method), std::move(resource), std::move(query),
            std::move(accept), std::move(prefer),   ""};
}

TEST(ParseRestRequest, MapsMethodsHeadersAndReservedParameters) {
    auto r = parse_rest_request(
        raw("HEAD", "members", {{"select", "*"}, {"organization_id", "eq.1"}}, "", "count=exact"));
    EXPECT_EQ(r.action, Action::Read);
    EXPECT_TRUE(r.head);
    EXPECT_TRUE(r.count_exact);
    ASSERT_EQ(r.filters.size(), 1u);

    r = parse_rest_request(raw("POST", "organizations", {{"select", "*"}},
                               "application/vnd.pgrst.object+json", "return=representation"));
    EXPECT_EQ(r.action, Action::Insert);
    EXPECT_TRUE(r.singular);
    EXPECT_TRUE(r.return_representation);

    r = parse_rest_request(raw("POST", "rpc/generate_event_code"));
    EXPECT_EQ(r.action, Action::Call);
    EXPECT_EQ(r.target, "generate_event_code");

    r = parse_rest_request(
        raw("GET", "events", {{"limit", "1"}, {"offset", "2"}, {"order", "name.desc"}}));
    EXPECT_EQ(r.limit, 1);
    EXPECT_EQ(r.offset, 2);
    EXPECT_EQ(r.select.size(), 1u);  // defaults to *

    r = parse_rest_request(raw("POST", "members", {{"columns", "\"first_name\",\"last_name\""}}));
    EXPECT_EQ(*r.columns, (std::vector<std::string>{"first_name", "last_name"}));
}

TEST(ParseRestRequest, RejectsWhatTheGatewayDoesNotSpeak) {
    struct Case {
        RawRestRequest request;
        int status;
    };
    const Case cases[] = {
        {raw("GET", "members", {{"limit", "-1"}}), 400},
        {raw("GET", "members", {{"limit", "1; drop"}}), 400},
        {raw("GET", "members", {{"or", "(a.eq.1)"}}), 400},
        {raw("GET", "members", {{"on_conflict", "id"}}), 400},
        {raw("GET", "members", {{"members.name", "eq.x"}}), 400},
        {raw("GET", "members", {{"name;--", "eq.x"}}), 400},
        {raw("POST", "members", {}, "", "resolution=merge-duplicates"), 400},
        {raw("GET", "rpc/generate_event_code"), 405},
        {raw("PUT", "members"), 405},
        {raw("GET", ""), 404},
        {raw("GET", "public/members"), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method + " " + c.request.resource);
        try {
            parse_rest_request(c.request);
            ADD_FAILURE() << "accepted";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.error.status, c.status);
        }
    }
}

}  // namespace
}  // namespace tessaro::gateway
