/*
 * Exercises the on-disk journal of door movements, first through DoorJournal directly and then
 * through the command table that the page calls. The fixture gives the tests a folder and a
 * journal inside it, and the helpers build a valid movement or spoil one field of it. Movements go
 * in through append, come back through read and leave through remove, while a waiting count
 * reports how many are still stored. One test writes to the journal file behind the class's back
 * to imitate a torn line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/bridge/command_table.h"
#include "host/door/door_journal.h"
#include "scratch_folder.h"

using namespace tessaro;
using nlohmann::json;

namespace {

// Serves as the event ID and also as the stem of the file names checked below.
const std::string kMeeting = "6011e9ec-9a79-49de-a59b-4e13ce36e7a6";

// Builds a movement that append accepts, in the page's field names; the stored form differs, for
// instance memberNumber becomes member_number.
json movement(const std::string& id, const std::string& direction = "in") {
    return {{"id", id},
            {"memberNumber", "1004"},
            {"direction", direction},
            {"at", "2026-03-22T18:04:05.123Z"},
            {"source", "card"},
            {"door", "Eingang Süd"}};
}

// Changes a single field of a valid movement, so a refusal can be traced to that field. A null
// value erases the field instead of storing null, which is how the missing-field cases are made.
json with(const std::string& field, json value) {
    auto m = movement("00000000-0000-4000-8000-000000000001");
    if (value.is_null())
        m.erase(field);
    else
        m[field] = std::move(value);
    return m;
}

// Pads the number to the 12 digits of a UUID's last group: 1 gives eleven zeros and a 1. An int
// prints as at most 11 characters, so the subtraction cannot wrap.
std::string id_of(int n) {
    auto text = std::to_string(n);
    return "00000000-0000-4000-8000-" + std::string(12 - text.size(), '0') + text;
}

// Binary mode keeps the bytes as they are on disk, without newline translation on Windows.
std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct JournalTest : ::testing::Test {
    // Must stay declared before journal, whose initialiser uses it; members are initialised in
    // declaration order.
    std::filesystem::path folder = scratch_folder("tessaro-journal");
    host::DoorJournal journal{folder / "door-journal"};
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Appends and hands back the waiting count. The check is EXPECT because ASSERT returns without
    // a value and so cannot be used in a function that returns one.
    std::size_t add(const json& m) {
        std::size_t waiting = 0;
        EXPECT_EQ(journal.append(kMeeting, m, waiting), "");
        return waiting;
    }
};

}  // namespace

TEST_F(JournalTest, KeepsMovementsInOrderAcrossInstances) {
    EXPECT_EQ(add(movement(id_of(1))), 1u);
    EXPECT_EQ(add(movement(id_of(2), "out")), 2u);
    // a restarted program reads what the last one wrote
    const host::DoorJournal again(folder / "door-journal");
    // The second instance shares nothing with the fixture's journal but the folder, so whatever it
    // finds came from disk.
    const auto content = again.read(kMeeting);
    ASSERT_EQ(content.movements.size(), 2u);
    EXPECT_EQ(content.damaged, 0u);
    EXPECT_EQ(content.movements[0]["id"], id_of(1));
    EXPECT_EQ(content.movements[1]["direction"], "out");
    // The event ID is not part of the movement passed in; append adds it to the stored record.
    EXPECT_EQ(content.movements[0]["event"], kMeeting);
    EXPECT_EQ(content.movements[0]["member_number"], "1004");
    EXPECT_EQ(content.movements[0]["door"], "Eingang Süd");
#ifndef _WIN32
    // Masking with perms::all leaves the nine read, write and execute bits. The file must be 0600
    // and its folder 0700, so other accounts on the machine cannot read member numbers.
    EXPECT_EQ(std::filesystem::status(journal.file_of(kMeeting)).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder / "door-journal").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
}

TEST_F(JournalTest, SkipsALineBrokenOffByAPowerCutAndKeepsItAside) {
    add(movement(id_of(1)));
    add(movement(id_of(2)));
    // the power went while the third line was being written
    {
        // The inner block closes the stream, so the fragment is flushed before the journal reads
        // the file. It ends without a closing brace or newline, as a cut-off write would.
        std::ofstream out(journal.file_of(kMeeting), std::ios::binary | std::ios::app);
        out << R"({"id":")" << id_of(3) << R"(","event":")" << kMeeting << R"(","member_nu)";
    }
    // The fragment costs nothing but itself: both whole lines are still returned, and it is
    // counted in damaged.
    auto content = journal.read(kMeeting);
    EXPECT_EQ(content.movements.size(), 2u);
    EXPECT_EQ(content.damaged, 1u);

    // the next movement after the restart is whole, not glued to the broken line
    EXPECT_EQ(add(movement(id_of(4))), 3u);
    content = journal.read(kMeeting);
    ASSERT_EQ(content.movements.size(), 3u);
    EXPECT_EQ(content.movements[2]["id"], id_of(4));
    EXPECT_EQ(content.damaged, 1u);

    // once sent, the broken line lies beside the journal and is not reported again
    std::size_t waiting = 9;
    // Starting from 9 shows that remove really sets the count. Of movements 1, 2 and 4 the first
    // two go, so 1 is left.
    EXPECT_EQ(journal.remove(kMeeting, {id_of(1), id_of(2)}, waiting), "");
    EXPECT_EQ(waiting, 1u);
    content = journal.read(kMeeting);
    EXPECT_EQ(content.damaged, 0u);
    ASSERT_EQ(content.movements.size(), 1u);
    // The fragment is moved rather than dropped, so its text can still be looked up by hand.
    EXPECT_NE(file_text(folder / "door-journal" / (kMeeting + ".damaged.txt")).find("member_nu"),
              std::string::npos);

    // Removing the last movement deletes the journal file itself instead of leaving an empty one.
    EXPECT_EQ(journal.remove(kMeeting, {id_of(4)}, waiting), "");
    EXPECT_EQ(waiting, 0u);
    EXPECT_FALSE(std::filesystem::exists(journal.file_of(kMeeting)));
}

TEST_F(JournalTest, RefusesWhatIsNoMovement) {
    // Each row breaks one rule of an otherwise valid movement, except the first, which is no
    // object at all. The time must carry a zone, so the same timestamp without its Z is refused.
    const struct {
        const char* what;
        json value;
    } cases[] = {
        {"no object", json::array()},
        {"no id", with("id", nullptr)},
        {"id not a UUID", with("id", "../../etc/passwd")},
        {"no number", with("memberNumber", nullptr)},
        {"empty number", with("memberNumber", "")},
        {"long number", with("memberNumber", std::string(17, '7'))},
        {"control character", with("memberNumber", "1\n{")},
        {"direction", with("direction", "sideways")},
        {"time", with("at", "gestern")},
        {"local time", with("at", "2026-03-22T18:04:05")},
        {"source", with("source", "office")},
        {"door", with("door", 7)},
    };
    for (const auto& c : cases) {
        std::size_t waiting = 0;
        EXPECT_NE(journal.append(kMeeting, c.value, waiting), "") << c.what;
    }
    std::size_t waiting = 0;
    // The first three characters become "../", so the length stays that of a real ID and the
    // refusal cannot rest on length alone.
    EXPECT_NE(journal.append("../" + kMeeting.substr(3), movement(id_of(1)), waiting), "");
    // After all these refusals no journal file may exist, so a rejected movement leaves no trace
    // on disk.
    EXPECT_FALSE(std::filesystem::exists(folder / "door-journal" / (kMeeting + ".jsonl")));
}

// Two kinds of failure are told apart: malformed arguments make the call itself not accepted,
// while a movement the journal refuses is an accepted call whose answer says saved is false and
// carries a message for the user.
TEST_F(JournalTest, AnswersThePageThroughTheCommandTable) {
    host::CommandRegistry registry;
    journal.register_in(registry);
    auto saved = registry.call("door_journal_append",
                               {{"eventId", kMeeting}, {"movement", movement(id_of(1))}});
    ASSERT_TRUE(saved.accepted) << saved.error;
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(saved.answer, (json{{"saved", true}, {"waiting", 1}}));

    const auto bad =
        registry.call("door_journal_append", {{"eventId", kMeeting}, {"movement", movement("x")}});
    ASSERT_TRUE(bad.accepted);
    EXPECT_EQ(bad.answer["saved"], false);
    EXPECT_EQ(bad.answer["message"], "Die Buchung hat keine gültige ID.");

    const auto read = registry.call("door_journal_read", {{"eventId", kMeeting}});
    ASSERT_TRUE(read.accepted);
    // Still one movement: the refused one above was not stored.
    EXPECT_EQ(read.answer["movements"].size(), 1u);
    EXPECT_EQ(read.answer["damaged"], 0);

    // A bad event ID is turned down before there is an answer to look at, and so is a list of IDs
    // given as plain text.
    EXPECT_FALSE(registry.call("door_journal_read", {{"eventId", "../x"}}).accepted);
    EXPECT_FALSE(
        registry.call("door_journal_remove", {{"eventId", kMeeting}, {"ids", "alle"}}).accepted);
    const auto removed =
        registry.call("door_journal_remove", {{"eventId", kMeeting}, {"ids", {id_of(1)}}});
    ASSERT_TRUE(removed.accepted);
    EXPECT_EQ(removed.answer, (json{{"removed", true}, {"waiting", 0}}));
}
