/*
 * Checks that draining the mail queue loses no message: it ends up either written as a file and
 * committed, or still queued in its old place. The queue and the outbox are fakes in memory with
 * switches for a lost database, a failed commit and a failed write. A message is taken in an open
 * transaction, written, and then committed or rolled back; only after the commit may its file go
 * on towards a relay. The tests look at the fakes' contents and at the log afterwards.
 */
#include "mail_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <stdexcept>

namespace tessaro::gateway {
namespace {

// The text carries a fixed invitation code so that a test can search the log for it.
QueuedMail mail(const std::string& to) {
    return {"invitation", to, "Einladung zu Verein in Tessaro",
            "Dein Einladungscode: K7QM-2XPA-9RTD"};
}

// The queue in memory: a taken message goes back to the front unless it is committed.
struct FakeQueue : MailQueueStore {
    std::deque<QueuedMail> rows;
    // Holds the message of the current transaction, which is in neither rows nor the committed
    // count until commit or rollback settles it.
    std::optional<QueuedMail> open;
    bool take_fails = false;
    bool commit_fails = false;
    int commits = 0;

    std::optional<QueuedMail> take() override {
        // Taking again before the last message was committed or rolled back would overwrite it
        // here and lose it.
        EXPECT_FALSE(open) << "a transaction was left open";
        // Throws before a row is touched, so a lost connection leaves the queue as it was and no
        // transaction open.
        if (take_fails) throw std::runtime_error("08006 connection to the database lost");
        if (rows.empty()) return std::nullopt;
        open = rows.front();
        rows.pop_front();
        return open;
    }
    bool commit() override {
        // A failed commit rolls back by itself: the message is at the front again and nothing
        // stays open when the caller sees false.
        if (commit_fails) {
            rollback();
            return false;
        }
        ++commits;
        open.reset();
        return true;
    }
    void rollback() override {
        // Goes to the front, not the back, so the order of the queue survives a failure. With
        // nothing open this does nothing.
        if (open) rows.push_front(*open);
        open.reset();
    }
};

// Files by name; writing the recipient named in `fail_for` throws as a full disk would.
// `handed` lists what went on towards a relay.
struct FakeOutbox {
    std::vector<std::string> files;
    std::vector<std::string> handed;
    std::string fail_for;
    // The three functions write a message and return its file name, remove a file again, and pass
    // a file on. They capture this object, so it has to outlive the returned writer.
    MailWriter writer() {
        return {[this](const QueuedMail& m) {
                    // Throws before the name is recorded, so a failed write leaves no file. An
                    // empty fail_for matches no recipient used here.
                    if (m.to == fail_for) throw std::runtime_error("outbox not writable");
                    files.push_back("outbox/" + m.to + ".txt");
                    return files.back();
                },
                [this](const std::string& file) { std::erase(files, file); },
                [this](const std::string& file, const QueuedMail&) { handed.push_back(file); }};
    }
};

// A stop condition that lets the drain run until the queue is empty or something fails.
const auto never = [] { return false; };

struct DrainCase {
    const char* name;
    bool take_fails;
    bool commit_fails;
    std::string fail_for;
    int delivered;
    bool failed;
    std::vector<std::string> files;
    std::vector<std::string> left;  // recipients still queued, in order
};

class Drain : public testing::TestWithParam<DrainCase> {};

TEST_P(Drain, LeavesEveryMessageEitherWrittenOrQueued) {
    const auto& c = GetParam();
    FakeQueue queue;
    for (const char* to : {"a@verein.example", "b@verein.example", "c@verein.example"})
        queue.rows.push_back(mail(to));
    queue.take_fails = c.take_fails;
    queue.commit_fails = c.commit_fails;
    FakeOutbox outbox;
    outbox.fail_for = c.fail_for;
    std::ostringstream log;

    const auto outcome = drain_mail_queue(queue, outbox.writer(), never, log);

    EXPECT_EQ(outcome.delivered, c.delivered);
    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(outbox.files, c.files);
    // Both lists must be equal: a file whose commit failed is removed and not passed on.
    EXPECT_EQ(outbox.handed, c.files) << "only what left the queue for good goes on to a relay";
    std::vector<std::string> left;
    for (const auto& m : queue.rows) left.push_back(m.to);
    EXPECT_EQ(left, c.left);
    EXPECT_FALSE(queue.open);
}

// A failure ends the run instead of skipping the message. In write_fails, a is delivered, b fails
// and goes back to the front, and c is not tried, so b and c are left in that order. In
// commit_fails, the file for a is written and then removed again, so no file remains and all three
// messages stay queued.
INSTANTIATE_TEST_SUITE_P(
    MailQueue, Drain,
    testing::Values(DrainCase{"all",
                              false,
                              false,
                              "",
                              3,
                              false,
                              {"outbox/a@verein.example.txt", "outbox/b@verein.example.txt",
                               "outbox/c@verein.example.txt"},
                              {}},
                    DrainCase{"write_fails",
                              false,
                              false,
                              "b@verein.example",
                              1,
                              true,
                              {"outbox/a@verein.example.txt"},
                              {"b@verein.example", "c@verein.example"}},
                    DrainCase{"commit_fails",
                              false,
                              true,
                              "",
                              0,
                              true,
                              {},
                              {"a@verein.example", "b@verein.example", "c@verein.example"}},
                    DrainCase{"database_gone",
                              true,
                              false,
                              "",
                              0,
                              true,
                              {},
                              {"a@verein.example", "b@verein.example", "c@verein.example"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(MailQueue, LogNamesRecipientAndFileButNeverTheText) {
    FakeQueue queue;
    // The first message succeeds and the second fails, so one run covers the log lines for both
    // outcomes.
    queue.rows = {mail("kollegin@verein.example"), mail("kasse@verein.example")};
    FakeOutbox outbox;
    outbox.fail_for = "kasse@verein.example";
    std::ostringstream log;
    drain_mail_queue(queue, outbox.writer(), never, log);
    const std::string text = log.str();
    EXPECT_NE(text.find(R"("to":"kollegin@verein.example")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("file":"outbox/kollegin@verein.example.txt")"), std::string::npos);
    EXPECT_NE(text.find(R"("to":"kasse@verein.example")"), std::string::npos) << "the failure too";
    EXPECT_EQ(text.find("K7QM"), std::string::npos) << "the code stays out of the log";
}

TEST(MailQueue, StopsBetweenMessagesWhenAsked) {
    FakeQueue queue;
    queue.rows = {mail("a@verein.example"), mail("b@verein.example")};
    FakeOutbox outbox;
    std::ostringstream log;
    // The condition turns true once the first file exists. That message must still be finished and
    // counted, the second stays queued, and being asked to stop is not reported as a failure.
    const auto outcome = drain_mail_queue(
        queue, outbox.writer(), [&] { return outbox.files.size() == 1; }, log);
    EXPECT_EQ(outcome.delivered, 1);
    EXPECT_FALSE(outcome.failed);
    ASSERT_EQ(queue.rows.size(), 1u);
    EXPECT_EQ(queue.rows.front().to, "b@verein.example");
}

}  // namespace
}  // namespace tessaro::gateway
