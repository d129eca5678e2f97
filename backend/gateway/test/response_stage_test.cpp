/*
 * Turns hand-built plans and query results into HTTP answers and checks status, headers, body and
 * the commit flag, with no database involved. Small builders make read, mutation and call plans,
 * and Result stands in for what a statement gave back. One large table covers stage_response. The
 * other tests cover the status a function may choose, the plans whose commit must wait for the
 * answer, and updates that can be answered without running a statement.
 */
#include "response_stage.h"

#include <gtest/gtest.h>

namespace tessaro::gateway {
namespace {

// Also expected on error answers, even when the plan asked for a single object.
constexpr const char* kJson = "application/json; charset=utf-8";
// Longer than the 4096 bytes the table test allows. It lives at namespace scope because a case
// keeps only a pointer to its characters.
const std::string kLarge(5000, 'x');
constexpr const char* kObject = "application/vnd.pgrst.object+json; charset=utf-8";

// The offset moves the start of Content-Range: offset 2 with two rows gives "2-3".
Plan read(std::optional<long long> offset = std::nullopt) {
    Plan p;
    ReadPlan r;
    r.table = "members";
    r.offset = offset;
    p.body = r;
    return p;
}

// Sets all three flags on its copy, so a flag left out becomes false even if the plan passed in
// had it set.
Plan with(Plan p, bool singular, bool count = false, bool head = false) {
    p.singular = singular;
    p.count_exact = count;
    p.head = head;
    return p;
}

Plan mutation(Action action, bool representation, bool singular = false) {
    Plan p;
    MutationPlan m;
    m.action = action;
    m.table = "members";
    // One column keeps an update from counting as empty; the test for empty updates clears this
    // list.
    m.payload_columns = {"first_name"};
    m.representation = representation;
    p.body = m;
    p.singular = singular;
    return p;
}

Plan call(bool returns_set, bool returns_void, bool singular = false) {
    Plan p;
    CallPlan c;
    c.function = "toggle";
    c.returns_set = returns_set;
    c.returns_void = returns_void;
    p.body = c;
    p.singular = singular;
    return p;
}

// The result as read back; a null body stands for none.
struct Result {
    const char* body;
    // Independent of the body: a head count reports rows while its body is null.
    long long rows;
    // Without a total, Content-Range ends in "*".
    std::optional<long long> total;
    bool too_large = false;
    QueryResult query_result() const {
        QueryResult r;
        // A null pointer must not reach a std::string, so the body then keeps its default.
        if (body) r.body = body;
        r.rows = rows;
        r.total = total;
        r.too_large = too_large;
        return r;
    }
};

// The comparison is case-sensitive, and a missing header reads as "", so an empty expectation in
// the table also covers a header that is not sent.
std::string header(const HttpAnswer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers)
        if (k == name) return v;
    return "";
}

TEST(StageResponse, TurnsEachResultIntoStatusHeadersAndBody) {
    struct Case {
        const char* name;
        Plan plan;
        Result result;
        int status;
        std::string content_type;
        std::string body;
        std::string content_range;
        std::string applied;
        // Cases ending in 406 or 500 set this to false: a change whose answer is refused must not
        // be kept.
        bool commit = true;
    };
    const Case cases[] = {
        {"plain read", read(), {"[1,2]", 2, {}}, 200, kJson, "[1,2]", "0-1/*", ""},
        {"empty read", read(), {"[]", 0, {}}, 200, kJson, "[]", "*/*", ""},
        {"counted page",
         with(read(2), false, true),
         {"[3,4]", 2, 10},
         206,
         kJson,
         "[3,4]",
         "2-3/10",
         "count=exact"},
        {"counted whole set",
         with(read(), false, true),
         {"[1,2]", 2, 2},
         200,
         kJson,
         "[1,2]",
         "0-1/2",
         "count=exact"},
        {"page past the end",
         with(read(20), false, true),
         {"[]", 0, 10},
         200,
         kJson,
         "[]",
         "*/10",
         "count=exact"},
        {"head count",
         with(read(), false, true, true),
         {nullptr, 7, 7},
         200,
         kJson,
         "",
         "*/7",
         "count=exact"},
        {"head count of a page",
         with(read(), false, true, true),
         {nullptr, 5, 7},
         206,
         kJson,
         "",
         "*/7",
         "count=exact"},
        {"single object",
         with(read(), true),
         {R"({"id":1})", 1, {}},
         200,
         kObject,
         R"({"id":1})",
         "0-0/*",
         ""},
        {"single object of no row",
         with(read(), true),
         {"null", 0, {}},
         406,
         kJson,
         R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})",
         "",
         "",
         false},
        {"single object of two rows",
         with(read(), true),
         {"[1,2]", 2, {}},
         406,
         kJson,
         R"({"code":"PGRST116","details":"The result contains 2 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})",
         "",
         "",
         false},
        {"insert, minimal",
         mutation(Action::Insert, false),
         {nullptr, 1, {}},
         201,
         kJson,
         "",
         "*/*",
         ""},
        {"insert, representation",
         mutation(Action::Insert, true),
         {R"([{"id":1}])", 1, {}},
         201,
         kJson,
         R"([{"id":1}])",
         "*/*",
         "return=representation"},
        {"update, minimal",
         mutation(Action::Update, false),
         {nullptr, 3, {}},
         204,
         "",
         "",
         "0-2/*",
         ""},
        {"delete, representation",
         mutation(Action::Delete, true),
         {"[]", 0, {}},
         200,
         kJson,
         "[]",
         "*/*",
         "return=representation"},
        {"insert of one object",
         mutation(Action::Insert, true, true),
         {R"({"id":1})", 1, {}},
         201,
         kObject,
         R"({"id":1})",
         "*/*",
         "return=representation"},
        {"scalar call", call(false, false), {"true", 1, {}}, 200, kJson, "true", "", ""},
        {"void call", call(false, true), {nullptr, 1, {}}, 204, "", "", "", ""},
        {"set call", call(true, false), {"[1]", 1, {}}, 200, kJson, "[1]", "", ""},
        {"scalar call, object asked",
         call(false, false, true),
         {"5", 1, {}},
         200,
         kObject,
         "5",
         "",
         ""},
        {"set call, object of none",
         call(true, false, true),
         {"null", 0, {}},
         406,
         kJson,
         R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})",
         "",
         "",
         false},
        {"too large",
         read(),
         {nullptr, 9, {}, true},
         500,
         kJson,
         R"({"code":"PGRST500","details":"The answer would exceed 4096 bytes","hint":"Ask for fewer rows or columns, e.g. with limit or select","message":"Response too large"})",
         "",
         "",
         false},
        {"too large a change",
         mutation(Action::Insert, true),
         {kLarge.c_str(), 1, {}},
         500,
         kJson,
         R"({"code":"PGRST500","details":"The answer would exceed 4096 bytes","hint":"Ask for fewer rows or columns, e.g. with limit or select","message":"Response too large"})",
         "",
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of 4096 appears in the expected error text. It is enforced in two ways: the
        // read arrives with too_large set and no body, while the insert brings a 5000-byte body
        // without the flag, so its length has to be measured here.
        const StagedAnswer staged = stage_response(c.plan, c.result.query_result(), 4096);
        EXPECT_EQ(staged.answer.status, c.status);
        EXPECT_EQ(staged.answer.content_type, c.content_type);
        EXPECT_EQ(staged.answer.body, c.body);
        EXPECT_EQ(header(staged.answer, "Content-Range"), c.content_range);
        EXPECT_EQ(header(staged.answer, "Preference-Applied"), c.applied);
        EXPECT_EQ(staged.commit, c.commit);
    }
}

TEST(StageResponse, AFunctionChoosesItsStatusThroughResponseStatus) {
    // Accepted are exactly three digits from 100 to 599, both ends included. "-42" and "42x" are
    // three characters long, so checking the length alone would let them through.
    const std::pair<std::optional<std::string>, std::optional<int>> settings[] = {
        {"429", 429},
        {"201", 201},
        {"599", 599},
        {"100", 100},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"99", std::nullopt},
        {"600", std::nullopt},
        {"4290", std::nullopt},
        {"42x", std::nullopt},
        {" 429", std::nullopt},
        {"-42", std::nullopt},
    };
    for (const auto& [setting, expected] : settings)
        EXPECT_EQ(status_from_setting(setting), expected) << setting.value_or("(none)");

    QueryResult throttled;
    throttled.body = R"({"error":"too_many_attempts"})";
    throttled.rows = 1;
    throttled.status_setting = "429";
    // A limit of 1 MiB keeps the size check out of this test.
    const auto staged = stage_response(call(false, false), throttled, 1 << 20);
    EXPECT_EQ(staged.answer.status, 429);
    EXPECT_EQ(staged.answer.body, R"({"error":"too_many_attempts"})");
    // The failures the function recorded stay recorded.
    EXPECT_TRUE(staged.commit);

    QueryResult ignored = throttled;
    ignored.status_setting = "abc";
    // A setting that cannot be used is ignored rather than reported: the call gets the 200 it
    // would have had without one.
    EXPECT_EQ(stage_response(call(false, false), ignored, 1 << 20).answer.status, 200);
}

TEST(StageResponse, CommitWaitsWhenTheAnswerCanStillBeRefused) {
    struct Case {
        const char* name;
        Plan plan;
        bool waits;
    };
    // Waiting is expected where the finished result can still be turned down: a single-object read
    // may find no row or several, and a returned representation or set may exceed the size limit.
    // A minimal change and a void call return no body that could grow too large.
    const Case cases[] = {
        {"read", read(), false},
        {"single object read", with(read(), true), true},
        {"minimal change", mutation(Action::Update, false), false},
        {"change with representation", mutation(Action::Insert, true), true},
        {"void call", call(false, true), false},
        // Its statement refuses an answer over the limit itself (build_sql).
        {"scalar call", call(false, false), false},
        {"set call", call(true, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commit_waits_for_answer(c.plan), c.waits);
    }
}

TEST(StageResponse, AnUpdateWithNothingToChangeNeedsNoStatement) {
    Plan empty = mutation(Action::Update, true);
    // std::get yields a reference, so clearing the list changes the plan itself. The two variants
    // below are copied after this and differ from it in one field each.
    std::get<MutationPlan>(empty.body).payload_columns.clear();
    struct Case {
        const char* name;
        Plan plan;
        // Empty means that no ready answer exists and the statement has to run.
        std::optional<int> status;
        std::string body;
    };
    Plan minimal = empty;
    std::get<MutationPlan>(minimal.body).representation = false;
    Plan single = empty;
    single.singular = true;
    // An update without columns changes no row, so the representation is an empty array and a
    // request for one object fails with 406.
    const Case cases[] = {
        {"with representation", empty, 200, "[]"},
        {"minimal", minimal, 204, ""},
        {"one object", single, 406, ""},
        {"with columns", mutation(Action::Update, true), std::nullopt, ""},
        {"a read", read(), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = answer_without_statement(c.plan);
        // Has to be fatal: an unexpected answer would otherwise lead to reading an empty c.status
        // below.
        ASSERT_EQ(answer.has_value(), c.status.has_value());
        if (!answer) continue;
        EXPECT_EQ(answer->status, *c.status);
        // The table leaves the 406 body empty, so the error text is not compared here.
        if (*c.status != 406) {
            EXPECT_EQ(answer->body, c.body);
        }
    }
}

}  // namespace
}  // namespace tessaro::gateway
