#include "sql_builder.h"

#include <gtest/gtest.h>

#include "fixture_schema.h"

namespace tessaro::gateway {
namespace {

using Params = std::vector<std::optional<std::string>>;

SqlQuery translate(const RawRestRequest& raw) {
    return build_sql(plan_request(parse_rest_request(raw), testing::app_schema()));
}

struct Case {
    RawRestRequest request;
    std::string sql;
    Params params;
};

TEST(BuildSql, TranslatesEachRequestFormToOneParameterisedStatement) {
    const Case
        cases
            [] =
                {
                    {{"GET", "events", {{"select", "id"}, {"limit", "1"}}, "", "", ""},
                     R"(SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0."id" AS "id" FROM "public"."events" AS t0 LIMIT $1) AS _t)",
                     {"1"}},
                    {{"GET",
                      "members",
                      {{"select", "*,member_categories(name,color)"},
                       {"organization_id", "eq.o1"},
                       {"order", "last_name.asc"}},
                      "",
                      "",
                      ""},
                     R"(SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0.*, (SELECT row_to_json(_e) FROM (SELECT t1."name" AS "name", t1."color" AS "color" FROM "public"."member_categories" AS t1 WHERE t1."id" = t0."category_id" LIMIT 1) AS _e) AS "member_categories" FROM "public"."members" AS t0 WHERE t0."organization_id" = $1 ORDER BY t0."last_name" ASC) AS _t)",
                     {"o1"}},
                    {{"GET", "organizations", {{"select", "id,members(id)"}}, "", "", ""},
                     R"(SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0."id" AS "id", (SELECT coalesce(json_agg(_e), '[]'::json) FROM (SELECT t1."id" AS "id" FROM "public"."members" AS t1 WHERE t1."organization_id" = t0."id") AS _e) AS "members" FROM "public"."organizations" AS t0) AS _t)",
                     {}},
                    {{"GET",
                      "events",
                      {{"select", "id"}, {"checkin_id", "eq.AB'C;--"}, {"checkin_pin", "eq.12"}},
                      "application/vnd.pgrst.object+json",
                      "",
                      ""},
                     R"(SELECT coalesce((json_agg(_t) -> 0)::text, 'null'), count(*), NULL::bigint FROM (SELECT t0."id" AS "id" FROM "public"."events" AS t0 WHERE t0."checkin_id" = $1 AND t0."checkin_pin" = $2) AS _t)",
                     {"AB'C;--", "12"}},
                    {{"HEAD",
                      "members",
                      {{"select", "*"}, {"is_active", "eq.true"}},
                      "",
                      "count=exact",
                      ""},
                     R"(SELECT NULL::text, count(*), count(*) FROM "public"."members" AS t0 WHERE t0."is_active" = $1)",
                     {"true"}},
                    {{"HEAD",
                      "members",
                      {{"select", "*"},
                       {"is_active", "eq.true"},
                       {"limit", "10"},
                       {"offset", "20"}},
                      "",
                      "count=exact",
                      ""},
                     R"(SELECT NULL::text, least(greatest(count(*) - $2::bigint, 0), $3::bigint), count(*) FROM "public"."members" AS t0 WHERE t0."is_active" = $1)",
                     {"true", "20", "10"}},
                    {{"HEAD", "members", {{"select", "*"}, {"limit", "10"}}, "", "", ""},
                     R"(SELECT NULL::text, count(*), NULL::bigint FROM (SELECT 1 FROM "public"."members" AS t0 LIMIT $1) AS _t)",
                     {"10"}},
                    {{"GET", "members", {{"select", "id"}, {"limit", "1"}}, "", "count=exact", ""},
                     R"(SELECT coalesce(json_agg(_t.pgrst_row), '[]'::json)::text, count(*), coalesce(max(_t.pgrst_total), (SELECT count(*) FROM "public"."members" AS t0)) FROM (SELECT _r AS pgrst_row, count(*) OVER () AS pgrst_total FROM "public"."members" AS t0 CROSS JOIN LATERAL (SELECT t0."id" AS "id") AS _r LIMIT $1) AS _t)",
                     {"1"}},
                    {{"GET",
                      "checkins",
                      {{"select", "*"}, {"member_id", "in.(a,\"b,c\")"}},
                      "",
                      "",
                      ""},
                     R"(SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0.* FROM "public"."checkins" AS t0 WHERE t0."member_id" IN ($1, $2)) AS _t)",
                     {"a", "b,c"}},
                    {{"GET", "checkins", {{"member_id", "in.()"}}, "", "", ""},
                     R"(SELECT coalesce(json_agg(_t), '[]'::json)::text, count(*), NULL::bigint FROM (SELECT t0.* FROM "public"."checkins" AS t0 WHERE false) AS _t)",
                     {}},
                    {{"POST", "members", {}, "", "", R"({"first_name":"A"})"},
                     R"(WITH pgrst_mutation AS (INSERT INTO "public"."members" AS pgrst_target ("first_name") SELECT "first_name" FROM json_populate_recordset(NULL::"public"."members", $1::json) RETURNING 1) SELECT NULL::text, count(*), NULL::bigint FROM pgrst_mutation)",
                     {R"([{"first_name":"A"}])"}},
                    {{"POST",
                      "organizations",
                      {{"select", "*"}},
                      "application/vnd.pgrst.object+json",
                      "return=representation",
                      R"({"name":"V"})"},
                     R"(WITH pgrst_mutation AS (INSERT INTO "public"."organizations" AS pgrst_target ("name") SELECT "name" FROM json_populate_recordset(NULL::"public"."organizations", $1::json) RETURNING pgrst_target.*) SELECT coalesce((json_agg(_t) -> 0)::text, 'null'), count(*), NULL::bigint FROM (SELECT t0.* FROM pgrst_mutation AS t0) AS _t)",
                     {R"([{"name":"V"}])"}},
                    // The change hands back only what the answer reads (here the embed's key as
                    // well).
                    {{"POST",
                      "members",
                      {{"select", "id,first_name,member_categories(name)"}},
                      "application/vnd.pgrst.object+json",
                      "return=representation",
                      R"({"first_name":"A"})"},
                     R"(WITH pgrst_mutation AS (INSERT INTO "public"."members" AS pgrst_target ("first_name") SELECT "first_name" FROM json_populate_recordset(NULL::"public"."members", $1::json) RETURNING pgrst_target."id", pgrst_target."first_name", pgrst_target."category_id") SELECT coalesce((json_agg(_t) -> 0)::text, 'null'), count(*), NULL::bigint FROM (SELECT t0."id" AS "id", t0."first_name" AS "first_name", (SELECT row_to_json(_e) FROM (SELECT t1."name" AS "name" FROM "public"."member_categories" AS t1 WHERE t1."id" = t0."category_id" LIMIT 1) AS _e) AS "member_categories" FROM pgrst_mutation AS t0) AS _t)",
                     {R"([{"first_name":"A"}])"}},
                    {{"PATCH",
                      "members",
                      {{"id", "eq.m1"}},
                      "",
                      "",
                      R"({"last_name":"B","first_name":"A"})"},
                     R"(WITH pgrst_mutation AS (UPDATE "public"."members" AS pgrst_target SET "first_name" = pgrst_body."first_name", "last_name" = pgrst_body."last_name" FROM json_populate_record(NULL::"public"."members", $1::json) AS pgrst_body WHERE pgrst_target."id" = $2 RETURNING 1) SELECT NULL::text, count(*), NULL::bigint FROM pgrst_mutation)",
                     {R"({"first_name":"A","last_name":"B"})", "m1"}},
                    {{"DELETE", "checkins", {{"member_id", "eq.m1"}}, "", "", ""},
                     R"(WITH pgrst_mutation AS (DELETE FROM "public"."checkins" AS pgrst_target WHERE pgrst_target."member_id" = $1 RETURNING 1) SELECT NULL::text, count(*), NULL::bigint FROM pgrst_mutation)",
                     {"m1"}},
                    {{"POST", "rpc/generate_event_code", {}, "", "", R"({"length":6})"},
                     R"(SELECT to_json(_t.pgrst_result)::text, 1::bigint, NULL::bigint FROM (SELECT "public"."generate_event_code"("length" := $1) AS pgrst_result) AS _t)",
                     {"6"}},
                };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method + " " + c.request.resource);
        const SqlQuery q = translate(c.request);
        EXPECT_EQ(q.text, c.sql);
        EXPECT_EQ(q.params, c.params);
    }
}

TEST(BuildSql, ASingleValueCallChecksItsAnswerAgainstTheLimitInTheStatement) {
    const auto plan = [](const std::string& function, const std::string& body) {
        return plan_request(parse_rest_request({"POST", "rpc/" + function, {}, "", "", body}),
                            testing::app_schema());
    };
    const SqlQuery single = build_sql(plan("generate_event_code", R"({"length":6})"), 4096);
    EXPECT_EQ(
        single.text,
        R"(SELECT private.answer_within_limit(to_json(_t.pgrst_result)::text, $2::bigint), 1::bigint, NULL::bigint FROM (SELECT "public"."generate_event_code"("length" := $1) AS pgrst_result) AS _t)");
    EXPECT_EQ(single.params, (Params{"6", "4096"}));
    // Reads, changes and sets are measured by the gateway after the statement.
    const auto read =
        plan_request(parse_rest_request({"GET", "members", {}, "", "", ""}), testing::app_schema());
    EXPECT_EQ(build_sql(read, 4096).text, build_sql(read).text);
}

TEST(QuoteIdent, DoublesQuotesAndRefusesEmptyNames) {
    EXPECT_EQ(quote_ident("members"), "\"members\"");
    EXPECT_EQ(quote_ident("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quote_ident("x\"; drop table y; --"), "\"x\"\"; drop table y; --\"");
    EXPECT_THROW(quote_ident(""), std::invalid_argument);
    EXPECT_THROW(quote_ident(std::string("a\0b", 3)), std::invalid_argument);
}

}  // namespace
}  // namespace tessaro::gateway
