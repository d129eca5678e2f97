/*
 * Tests the way of the demo login data from the backend tool's output to the user. DemoSeedReader
 * picks it out line by line, the JSON and file functions store and reload it, and the console text
 * shows it. Everywhere the data is complete or absent; there is no half-filled result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/demo/demo_access.h"
#include "scratch_folder.h"

using namespace tessaro::host;

namespace {

// What the backend tool prints on a demo start, progress and comments included.
constexpr const char* kSeedOutput[] = {
    "Starte die Datenbank ...",
    "Wende ausstehende Migrationen an ...",
    "# Demo-Organisation \"TSV Musterstadt (Demo)\" mit 40 Mitgliedern.",
    "TESSARO_DEMO_EMAIL=demo@tessaro.example",
    "TEWTOTA_BGII_QHAPWJCY=wF4gF7xE0lD5sI3e\r",
    "TESSARO_DEMO_CHECKIN_ID=K7M2QX",
    "TESSARO_DEMO_CHECKIN_PIN=4HPZ",
    "TESSARO_DEMO_ORGANIZATION_ID=7d1e0c52-3f0a-4d7e-9f5a-1b2c3d4e5f60",
    "TESSARO_DEMO_RUNNING_EVENT_ID=0b6f1f4e-2a44-4f4e-8d55-aa1122334455",
    "Starte tessaro-backend ...",
    "Lokales Backend läuft: http://127.0.0.1:54321",
};

// What the lines above must yield, in the order of the fields. The password comes without the
// carriage return that ends its line in the output.
const DemoAccess kAccess{"demo@tessaro.example",
                         "aB3vE8hH5xE0zP9y",
                         "K7M2QX",
                         "4HPZ",
                         "7d1e0c52-3f0a-4d7e-9f5a-1b2c3d4e5f60",
                         "0b6f1f4e-2a44-4f4e-8d55-aa1122334455"};

}  // namespace

TEST(DemoSeedReader, FindsTheWayInAmongTheToolsLines) {
    DemoSeedReader reader;
    // Progress and comment lines go in as well and must be passed over.
    for (const auto* line : kSeedOutput) reader.line(line);
    ASSERT_TRUE(reader.access());
    EXPECT_EQ(*reader.access(), kAccess);
}

TEST(DemoSeedReader, WantsEveryPart) {
    // A seed that failed half-way, or printed an empty value, gives no way in.
    for (const std::string missing : {"TESSARO_DEMO_PASSWORD", "TESSARO_DEMO_CHECKIN_PIN"}) {
        DemoSeedReader reader;
        // Feeds everything except the one line that starts with the missing name.
        for (const std::string line : kSeedOutput)
            if (line.rfind(missing, 0) != 0) reader.line(line);
        EXPECT_FALSE(reader.access()) << missing;
        // The name is now present but has no value, which must count the same as a missing line.
        reader.line(missing + "=");
        EXPECT_FALSE(reader.access()) << missing;
    }
}

TEST(DemoAccessJson, RoundTripsAndRefusesIncompleteFiles) {
    EXPECT_EQ(demo_access_from_json(demo_access_json(kAccess)), kAccess);
    // One field is removed here and another copy below gets a number in place of text; both must
    // be refused, as must JSON that is no object.
    auto no_pin = demo_access_json(kAccess);
    no_pin.erase("checkinPin");
    auto number_pin = demo_access_json(kAccess);
    number_pin["checkinPin"] = 1234;
    for (const auto& broken : {no_pin, number_pin, nlohmann::json(nullptr), nlohmann::json::array(),
                               nlohmann::json("text")})
        EXPECT_FALSE(demo_access_from_json(broken)) << broken.dump();
}

TEST(DemoAccessFile, IsReadableByItsOwnerOnly) {
    const auto folder = scratch_folder("demo-access");
    const auto file = demo_access_file(folder);
    // No file yet gives no access, rather than an error.
    EXPECT_FALSE(load_demo_access(file));
    ASSERT_TRUE(save_demo_access(file, kAccess));
#ifndef _WIN32
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(load_demo_access(file), kAccess);

    // Opening the stream empties the file, and the temporary closes it at the end of the
    // statement, so the load below sees the broken text alone.
    std::ofstream(file) << "{kaputt";
    EXPECT_FALSE(load_demo_access(file));
    std::filesystem::remove_all(folder);
}

// Covers the four values a person types in; the organization and event ids are not required in the
// text.
TEST(DemoAccessConsole, NamesEveryCodeTheUserTypes) {
    const auto text = demo_access_console_text(kAccess);
    for (const auto& part :
         {kAccess.email, kAccess.password, kAccess.checkin_id, kAccess.checkin_pin})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}
