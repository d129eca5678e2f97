/*
 * Checks the decision how to bring up the local backend. plan_local_backend gets the facts found
 * on the machine plus two candidate ports, and returns an action with the port to use, so each
 * situation can be written as a table row.
 */
#include <gtest/gtest.h>

#include "host/connection/local_backend_plan.h"

using namespace tessaro::host;
using A = LocalBackendAction;

TEST(LocalBackendPlan, DecidesFromWhatItFinds) {
    constexpr int preferred = 54321, spare = 40001;
    struct Case {
        const char* what;
        LocalBackendFacts facts;
        LocalBackendPlan plan;
    };
    // Fields a row does not name keep their defaults. A live recorded process keeps its port
    // 41000, whether it answers or must be waited for. A dead one also passes on its port if that
    // is still free; otherwise the choice falls to 54321 and then to 40001. A live process without
    // a record cannot be reused, as its port is unknown, so it is cleared first.
    const Case cases[] = {
        {"fresh", {}, {A::start, preferred}},
        {"fresh, preferred port taken by another program",
         {.preferred_port_free = false},
         {A::start, spare}},
        {"running and answering",
         {.recorded = true,
          .recorded_port = 41000,
          .process_alive = true,
          .answers = true,
          .recorded_port_free = false},
         {A::reuse, 41000}},
        {"running, gateway restarting",
         {.recorded = true, .recorded_port = 41000, .process_alive = true, .answers = false},
         {A::wait_then_reuse, 41000}},
        {"stale pid files after a crash",
         {.recorded = true, .recorded_port = 41000, .process_alive = false},
         {A::clear_stale_then_start, 41000}},
        {"stale, its port now taken by another program",
         {.recorded = true,
          .recorded_port = 41000,
          .process_alive = false,
          .recorded_port_free = false},
         {A::clear_stale_then_start, preferred}},
        {"stale, both ports taken",
         {.recorded = true,
          .recorded_port = 41000,
          .process_alive = false,
          .recorded_port_free = false,
          .preferred_port_free = false},
         {A::clear_stale_then_start, spare}},
        {"a leftover process without address file",
         {.process_alive = true},
         {A::clear_stale_then_start, preferred}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_local_backend(c.facts, preferred, spare), c.plan) << c.what;
}
