/*
 * Feeds judge_probe the facts of a finished connection attempt (transport result, HTTP status,
 * body and sometimes the host) and checks its verdict, without any network access.
 */
#include <gtest/gtest.h>

#include "host/connection/connection_probe.h"

using namespace tessaro::host;
using T = ProbeFacts::Transport;

TEST(ConnectionProbe, NamesEachFailureInGerman) {
    const std::string health = R"({"name":"GoTrue","version":"tessaro-backend"})";
    struct Case {
        ProbeFacts facts;
        bool ok;
        const char* message_part;
    };
    // Status 200 alone is not enough: an HTML page and an empty JSON array both count as a foreign
    // server, while an object with just a version passes. 401 and 403 point to the key instead,
    // whatever the body says.
    const Case cases[] = {
        {{T::answered, 200, health}, true, "erfolgreich"},
        {{T::answered, 200, R"({"version":"v2.150.0"})"}, true, "erfolgreich"},
        {{T::answered, 401, R"({"message":"Invalid API key"})"}, false, "Schlüssel"},
        {{T::answered, 403, ""}, false, "Schlüssel"},
        {{T::unreachable, 0, ""}, false, "nicht erreichbar"},
        {{T::certificate, 0, ""}, false, "Zertifikat"},
        {{T::pin_mismatch, 0, "", "tessaro.lan"}, false, "Der Server tessaro.lan weist sich mit"},
        {{T::answered, 200, "<html>Welcome</html>"}, false, "kein Tessaro-Backend"},
        {{T::answered, 200, "[]"}, false, "kein Tessaro-Backend"},
        {{T::answered, 404, R"({"name":"x"})"}, false, "kein Tessaro-Backend"},
        {{T::answered, 502, ""}, false, "kein Tessaro-Backend"},
    };
    for (const auto& c : cases) {
        const auto verdict = judge_probe(c.facts);
        EXPECT_EQ(verdict.ok, c.ok) << c.facts.status << ' ' << c.facts.body;
        // Looks for a telling part only, so the wording around it may change.
        EXPECT_NE(verdict.message.find(c.message_part), std::string::npos) << verdict.message;
    }
}
