/*
 * Runs the card listener on its own thread against a scripted reader and judges it by what comes
 * out: log lines, member numbers and reasons for unreadable cards. A test typically starts the
 * listener, changes the fake reader from the test thread and waits for a line or an event before
 * the next change, since that output shows how far the other thread has got. The exact log texts
 * are therefore part of what these tests hold fixed. Fake reader and clock share one scale of 20
 * µs per simulated millisecond, so a 500 ms wait takes about 10 ms.
 */
#include "nfc/nfc_listener.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_pcsc.h"

namespace tessaro::nfc {
namespace {

using namespace std::chrono_literals;
using testing::FakePcsc;
using testing::FakeTag;
using testing::ScaledClock;

// Collects log lines and events from the listener thread.
class Recorder {
public:
    // The returned sinks capture `this` and run on the listener thread, so the recorder has to
    // outlive the listener, and every append takes the lock.
    LogSink log() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    MemberNumberSink sink() {
        return [this](const std::string& number) {
            std::lock_guard lock(mutex_);
            events_.push_back(number);
        };
    }
    UnreadableCardSink unreadable_sink() {
        return [this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            unreadable_.push_back(reason);
        };
    }
    // Hands out a copy made under the lock. A reference would let the test walk the vector while
    // the listener thread appends to it.
    std::vector<std::string> unreadable() const {
        std::lock_guard lock(mutex_);
        return unreadable_;
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Compares whole lines, so a text that merely starts the same way is not counted.
    long count(const std::string& line) const {
        auto l = lines();
        return std::count(l.begin(), l.end(), line);
    }
    // Polls until `done` holds; false after two real seconds.
    template <class Pred>
    bool wait_until(Pred done) const {
        // The deadline is real time, not the scaled clock: two seconds leave room for about
        // 100,000 simulated milliseconds.
        for (auto end = std::chrono::steady_clock::now() + 2s;
             std::chrono::steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        // One more look after the deadline, so a condition that came true during the last sleep
        // still counts.
        return done();
    }
    // `times` is the total since the recorder was made, not since this call. A test that has
    // already seen the line once must ask for 2 to wait for the next one.
    bool wait_for_line(const std::string& line, long times = 1) const {
        return wait_until([&] { return count(line) >= times; });
    }
    // Satisfied by `n` or more events. Tests that need exactly `n` compare the list afterwards,
    // often after letting more time run.
    bool wait_for_events(std::size_t n) const {
        return wait_until([&] { return events().size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> events_;
    std::vector<std::string> unreadable_;
};

// Every listener pause and status wait runs 50 times faster than real.
class ListenerTest : public ::testing::Test {
protected:
    // Lets the thread run through about `ms` simulated milliseconds.
    static void let_run(int ms) { std::this_thread::sleep_for(std::chrono::microseconds(20) * ms); }

    // Declaration order matters: members are destroyed in reverse, so the listener goes first,
    // while the reader, the clock and the recorder behind its log sink still exist.
    Recorder recorder;
    FakePcsc pcsc{std::chrono::microseconds(20)};
    ScaledClock clock{std::chrono::microseconds(20)};
    PcscNfcListener listener{pcsc, clock, recorder.log()};
};

TEST_F(ListenerTest, EmitsOncePerPlacement) {
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started"));
    pcsc.place(FakeTag::with_area("1007"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    let_run(5000);  // the card stays on the reader through many waits
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1007"));

    // Waiting for the removal line makes the next placement a separate one. The same number comes
    // again on purpose: a repeat after a removal is a new event, not a duplicate.
    pcsc.lift();
    ASSERT_TRUE(recorder.wait_for_line("[NFC] card removed"));
    pcsc.place(FakeTag::with_area("1007"));
    ASSERT_TRUE(recorder.wait_for_events(2));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1007", "1007"));
    EXPECT_EQ(recorder.count("[NFC] emit card read 1007"), 2);
    EXPECT_EQ(recorder.count("[NFC] card present detected"), 2);
}

TEST_F(ListenerTest, ReadsACardAlreadyLyingAtStartAtOnce) {
    // Setting the field directly is fine as long as no listener thread runs; afterwards changes go
    // through `place()`. The blanks around the number must be gone from the event.
    pcsc.tag = FakeTag::with_area(" 1007 ");
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_events(1));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1007"));
    // The read is the shared, single-attempt one.
    EXPECT_EQ(pcsc.calls_starting_with("connect exclusive").size(), 0u);
}

TEST_F(ListenerTest, BlankCardGivesNoEventAndIsWaitedOut) {
    for (const auto& area : {std::string(), std::string("  \t ")}) {
        SCOPED_TRACE("area '" + area + "'");
        // Lines from earlier rounds stay in the recorder, so waits count from here. Each round
        // adds one of each awaited line, which lets one count serve all three: in the second round
        // `before` is 1 and each wait asks for the second occurrence.
        const long before = recorder.count("[NFC] card removed");
        pcsc.place(FakeTag::with_area(area));
        listener.start(recorder.sink());
        ASSERT_TRUE(
            recorder.wait_for_line("[NFC] card present but no readable member number", before + 1));
        pcsc.lift();
        ASSERT_TRUE(recorder.wait_for_line("[NFC] card removed", before + 1));
        listener.stop();
        ASSERT_TRUE(recorder.wait_for_line("[NFC] listener stopped", before + 1));
    }
    EXPECT_TRUE(recorder.events().empty());
}

TEST_F(ListenerTest, BlankCardIsReportedUnreadableOncePerPlacement) {
    listener.start(recorder.sink(), recorder.unreadable_sink());
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started"));
    pcsc.place(FakeTag::with_area(""));
    ASSERT_TRUE(recorder.wait_until([&] { return recorder.unreadable().size() == 1; }));
    let_run(3000);  // lying on, it is not reported again
    pcsc.lift();
    ASSERT_TRUE(recorder.wait_for_line("[NFC] card removed"));
    // A readable card after the blank one shows that the listener went on, and that the earlier
    // reason is neither repeated nor mixed up with the event.
    pcsc.place(FakeTag::with_area("1007"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    EXPECT_THAT(recorder.unreadable(),
                ::testing::ElementsAre("Karte ist leer oder nicht beschrieben."));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1007"));
}

TEST_F(ListenerTest, KeepsCyclingWithoutACardAndLogsEachTimeout) {
    listener.start(recorder.sink());
    // Three timeouts show that a wait which runs out is logged and followed by another, rather
    // than ending the thread.
    ASSERT_TRUE(recorder.wait_for_line(
        "[NFC] status change error The user-specified timeout value has expired", 3));
    EXPECT_TRUE(recorder.events().empty());
    // Each cycle has its own context: establish, list, status wait, release.
    EXPECT_GE(pcsc.calls_starting_with("establish").size(), 3u);
    // `Each` also holds for an empty list; the timeout lines awaited above are what show that
    // waits took place.
    EXPECT_THAT(pcsc.calls_starting_with("status"), ::testing::Each(std::string("status 500")));
}

TEST_F(ListenerTest, SurvivesAnUnpluggedReaderAndReadsAgainWhenItIsBack) {
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started"));
    pcsc.unplug_readers();
    // The second such line proves a retry without a reader, so the reader comes back to a listener
    // that has already failed at least twice.
    ASSERT_TRUE(recorder.wait_for_line("[NFC] no reader Kein Kartenleser angeschlossen.", 2));
    pcsc.plug_reader("Fake Reader 00 00");
    pcsc.place(FakeTag::with_area("2001"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("2001"));
    // Still one start line: losing the reader is handled inside the running thread, not by a
    // restart.
    EXPECT_EQ(recorder.count("[NFC] listener started"), 1);
}

TEST_F(ListenerTest, AReaderThatGoesAwayUnderALyingCardIsFoundAgain) {
    pcsc.tag = FakeTag::with_area("1007");
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_events(1));
    // the resource manager restarts without the reader while the card still lies
    pcsc.unplug_readers();
    ASSERT_TRUE(recorder.wait_for_line("[NFC] no reader Kein Kartenleser angeschlossen."));
    pcsc.plug_reader("Fake Reader 00 00");
    // A different number, so the second event cannot be mistaken for a repeat of the first card.
    pcsc.place(FakeTag::with_area("2001"));
    ASSERT_TRUE(recorder.wait_for_events(2));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1007", "2001"));
}

TEST_F(ListenerTest, RetriesWhileTheResourceManagerIsDown) {
    pcsc.establish_rv = SCARD_E_NO_SERVICE;
    pcsc.tag = FakeTag::with_area("1007");
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_line(
        "[NFC] context error The Smart card resource manager is not running", 2));
    // The thread is reading this value by now, so it is changed through the locked setter, unlike
    // the direct assignment before the start.
    pcsc.set_establish_rv(SCARD_S_SUCCESS);
    ASSERT_TRUE(recorder.wait_for_events(1));
}

TEST_F(ListenerTest, StopWhileACardLiesLeavesTheRemovalWait) {
    pcsc.tag = FakeTag::with_area("1007");
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_events(1));
    listener.stop();
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener stopped"));
    const auto lines = recorder.lines();
    // Everything from the stop request onwards is compared, so an extra line after it fails the
    // test. The tag was never lifted, yet "card removed" is expected: that line marks the end of
    // the removal wait, whether by removal or by stop.
    const auto stop = std::find(lines.begin(), lines.end(), "[NFC] stop requested");
    ASSERT_NE(stop, lines.end());
    EXPECT_THAT(std::vector<std::string>(stop, lines.end()),
                ::testing::ElementsAre("[NFC] stop requested", "[NFC] card removed",
                                       "[NFC] listener stopped"));
    EXPECT_FALSE(listener.is_running());
}

TEST_F(ListenerTest, ACardLaidJustAfterAStopIsReportedToNobody) {
    // A blank card would go to the unreadable sink and a written one to the event sink, so both
    // are needed to show that neither is called after a stop.
    for (const auto& area : {std::string(), std::string("1007")}) {
        SCOPED_TRACE("area '" + area + "'");
        const long stopped = recorder.count("[NFC] listener stopped");
        listener.start(recorder.sink(), recorder.unreadable_sink());
        ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started", stopped + 1));
        // The stop lands while the thread waits for a card; the card wakes that wait.
        listener.stop();
        pcsc.place(FakeTag::with_area(area));
        ASSERT_TRUE(recorder.wait_for_line("[NFC] listener stopped", stopped + 1));
        // Clears the reader for the next round, whose start would otherwise find the card lying
        // there and report it.
        pcsc.lift();
    }
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_TRUE(recorder.unreadable().empty());
}

TEST_F(ListenerTest, SecondStartLeavesTheRunningThreadAlone) {
    listener.start(recorder.sink());
    listener.start(recorder.sink());
    pcsc.place(FakeTag::with_area("1007"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    // 60 ms of real time in which a second thread, had there been one, could deliver its
    // duplicate.
    let_run(3000);
    EXPECT_EQ(recorder.count("[NFC] listener started"), 1);
    EXPECT_EQ(recorder.events().size(), 1u);
}

TEST_F(ListenerTest, StopThenQuickStartLeavesOneThreadAndOneEventPerCard) {
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started"));
    // No wait between stop and start, so the new start may arrive while the first thread is still
    // ending.
    listener.stop();
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_line("[NFC] listener started", 2));
    // The first thread ended before the second began to listen.
    const auto lines = recorder.lines();
    // Were the stop line missing, `stopped` would be the end of the list and the comparison below
    // would fail, as it should.
    const auto stopped = std::find(lines.begin(), lines.end(), "[NFC] listener stopped");
    const auto second_start =
        std::find(std::next(std::find(lines.begin(), lines.end(), "[NFC] listener started")),
                  lines.end(), "[NFC] listener started");
    EXPECT_LT(stopped, second_start);

    pcsc.place(FakeTag::with_area("1007"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    let_run(3000);
    EXPECT_EQ(recorder.events().size(), 1u);
    // A single stop line and a running listener show that the earlier stop request does not carry
    // over to the second thread.
    EXPECT_EQ(recorder.count("[NFC] listener stopped"), 1);
    EXPECT_TRUE(listener.is_running());
}

TEST_F(ListenerTest, StopWithoutStartOnlyLogsAndALaterStartWorks) {
    listener.stop();
    // Checked without waiting, so `stop()` has to log before it returns. No "listener stopped"
    // follows, as no thread ran.
    EXPECT_THAT(recorder.lines(), ::testing::ElementsAre("[NFC] stop requested"));
    pcsc.tag = FakeTag::with_area("1007");
    listener.start(recorder.sink());
    ASSERT_TRUE(recorder.wait_for_events(1));
}

TEST_F(ListenerTest, AnEventThatCannotBeDeliveredDoesNotStopTheListener) {
    int calls = 0;
    listener.start([&](const std::string& number) {
        // The first delivery throws before anything is recorded; the second passes through to the
        // recorder.
        if (++calls == 1) throw std::runtime_error("window gone");
        recorder.sink()(number);
    });
    pcsc.place(FakeTag::with_area("1007"));
    // Waits for the log line because the failed delivery leaves no event to wait for. The lost
    // number is not sent again: the final list holds 1008 alone.
    ASSERT_TRUE(recorder.wait_for_line("[NFC] emit card read 1007"));
    pcsc.lift();
    ASSERT_TRUE(recorder.wait_for_line("[NFC] card removed"));
    pcsc.place(FakeTag::with_area("1008"));
    ASSERT_TRUE(recorder.wait_for_events(1));
    EXPECT_THAT(recorder.events(), ::testing::ElementsAre("1008"));
}

}  // namespace
}  // namespace tessaro::nfc
