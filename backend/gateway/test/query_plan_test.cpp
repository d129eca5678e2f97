/*
 * Builds REST requests from a target, a select string and a body, plans them against the fixture
 * schema, and checks either the plan or the refusal. Accepted requests are read through the
 * alternative held in Plan::body, so std::get also proves that the action led to the right kind of
 * plan. Refused requests must end in an ApiException whose status and code both match. Filters and
 * ordering are added only by the test that needs them.
 */
#include "query_plan.h"

#include <gtest/gtest.h>

#include "api_error.h"
#include "fixture_schema.h"

namespace tessaro::gateway {
namespace {

// The select text is parsed here, while the request is built and outside the try block of the
// rejection test, so that test catches only what plan_request throws.
RestRequest request(Action action, std::string target, std::string select = "*",
                    std::string body = "") {
    RestRequest r;
    r.action = action;
    r.target = std::move(target);
    r.select = parse_select(select);
    r.body = std::move(body);
    return r;
}

TEST(PlanRequest, EmbedsFollowForeignKeysInBothDirections) {
    const auto schema = testing::app_schema();
    struct Case {
        std::string table, select;
        // False when the requested table holds the key (members.category_id), true when the
        // embedded table holds it (members.organization_id seen from organizations).
        bool to_many;
        // The embedded table's column comes first, the requested table's second: checkins
        // embedding events joins {"id", "event_id"}.
        std::pair<std::string, std::string> join;
    };
    const Case cases[] = {
        {"members", "*,member_categories(name,color)", false, {"id", "category_id"}},
        {"checkins", "event_id,events(name)", false, {"id", "event_id"}},
        {"organization_members", "organizations(id,name)", false, {"id", "organization_id"}},
        {"organizations", "id,members(id)", true, {"organization_id", "id"}},
        {"events", "id,checkins(member_id)", true, {"event_id", "id"}},
        {"members", "id,member_categories!category_id(name)", false, {"id", "category_id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table + "?select=" + c.select);
        const Plan plan = plan_request(request(Action::Read, c.table, c.select), schema);
        const auto& read = std::get<ReadPlan>(plan.body);
        // Relies on the embed being the last item of each select string above.
        const auto& embed = *read.items.back().embed;
        EXPECT_EQ(embed.to_many, c.to_many);
        ASSERT_EQ(embed.join.size(), 1u);
        EXPECT_EQ(embed.join[0], c.join);
    }
}

TEST(PlanRequest, RejectsNamesTheCatalogDoesNotKnow) {
    const auto schema = testing::app_schema();
    struct Case {
        RestRequest request;
        int status;
        std::string code;
    };
    auto with_filter = [](RestRequest r, std::string column) {
        r.filters.push_back({std::move(column), FilterOp::Eq, false, {"1"}});
        return r;
    };
    auto ordered = [](RestRequest r, std::string column) {
        r.order.push_back({std::move(column), false, std::nullopt});
        return r;
    };
    // A call with a missing or an extra argument gets the same 404 as an unknown function, while a
    // body that is no object is a 400. Update and delete are refused here because they carry no
    // filter. Rows of one insert must name the same columns.
    const Case cases[] = {
        {request(Action::Read, "pg_authid"), 404, "PGRST205"},
        {request(Action::Read, "members", "id,password"), 400, "42703"},
        {request(Action::Read, "members", "*,events(name)"), 400, "PGRST200"},
        {request(Action::Read, "members", "*,nothing(name)"), 400, "PGRST200"},
        {request(Action::Read, "members", "*,member_categories(secret)"), 400, "42703"},
        {request(Action::Read, "people", "*,people(name)"), 300, "PGRST201"},
        {with_filter(request(Action::Read, "members"), "pin"), 400, "42703"},
        {ordered(request(Action::Read, "members"), "pin"), 400, "42703"},
        {request(Action::Insert, "members", "*", "{\"first_name\":\"A\",\"admin\":true}"), 400,
         "PGRST204"},
        {request(Action::Insert, "members", "*", "[{\"first_name\":\"A\"},{\"last_name\":\"B\"}]"),
         400, "PGRST102"},
        {request(Action::Insert, "members", "*", "{not json"), 400, "PGRST102"},
        {request(Action::Insert, "members", "*", "42"), 400, "PGRST102"},
        {request(Action::Insert, "members", "*", ""), 400, "PGRST102"},
        {request(Action::Update, "members", "*", "{\"first_name\":\"A\"}"), 400, "21000"},
        {request(Action::Delete, "members"), 400, "21000"},
        {request(Action::Call, "nope", "*", "{}"), 404, "PGRST202"},
        {request(Action::Call, "generate_event_code", "*", "{}"), 404, "PGRST202"},
        {request(Action::Call, "generate_event_code", "*", "{\"length\":6,\"x\":1}"), 404,
         "PGRST202"},
        {request(Action::Call, "generate_event_code", "*", "[6]"), 400, "PGRST102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.target + " " + c.request.body);
        try {
            plan_request(c.request, schema);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.error.status, c.status);
            EXPECT_EQ(e.error.code, c.code);
        }
    }
}

// The body names p_member_number first, yet p_event_id comes first in the plan, so argument order
// does not follow the request text. The value keeps its leading zeros as "0007".
TEST(PlanRequest, CallArgumentsBecomeTextValues) {
    const auto schema = testing::app_schema();
    auto plan = plan_request(request(Action::Call, "toggle_checkin_by_member_number", "*",
                                     R"({"p_member_number":"0007","p_event_id":"e1"})"),
                             schema);
    const auto& call = std::get<CallPlan>(plan.body);
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(call.arguments[0].first, "p_event_id");
    EXPECT_EQ(call.arguments[1].second, std::optional<std::string>("0007"));

    // An empty body is accepted for a call, unlike for an insert.
    plan = plan_request(request(Action::Call, "touch", "*", ""), schema);
    EXPECT_TRUE(std::get<CallPlan>(plan.body).returns_void);
}

}  // namespace
}  // namespace tessaro::gateway
