#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nfc/clock.h"
#include "nfc/pcsc_api.h"

namespace tessaro::nfc::testing {

// A Type 2 tag as the fake reader sees it: a UID and 16 pages of 4 bytes.
struct FakeTag {
    Bytes uid{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    std::array<std::uint8_t, 64> memory{};

    static FakeTag with_area(const std::string& bytes);  // pages 4.. filled with `bytes`
    std::string area() const;                            // pages 4 to 7 as raw bytes
};

struct ScriptedTransmit {
    LONG rv = SCARD_S_SUCCESS;
    Bytes response;
};

// A scriptable resource manager with one (or more) readers and one tag.
// Scripted results are consumed first; without them the reader and the tag
// behave like the real thing. Every call is recorded by name.
// Thread-safe, so the listener thread can run against it.
class FakePcsc final : public PcscApi {
public:
    // Real time one simulated millisecond of a status wait takes.
    explicit FakePcsc(std::chrono::microseconds per_ms = std::chrono::microseconds(20))
        : per_ms_(per_ms) {}

    // --- set up before use (or under the listener through the methods below)
    LONG establish_rv = SCARD_S_SUCCESS;
    LONG list_rv = SCARD_S_SUCCESS;
    std::vector<std::string> readers{"Fake Reader 00 00"};
    std::deque<LONG> connect_script;
    std::deque<ScriptedTransmit> transmit_script;
    std::deque<LONG> status_script;
    LONG unpower_rv = SCARD_S_SUCCESS;
    bool held_by_other_program = false;           // exclusive connects meet a sharing violation
    std::map<std::uint8_t, Bytes> refused_pages;  // page → status word answered to a write
    int vanish_after_page_writes = -1;            // the tag is lifted right after that many writes
    std::optional<FakeTag> tag;                   // lying on the first reader

    // --- changes while a listener runs
    void place(FakeTag new_tag);
    void lift();
    void unplug_readers();
    void plug_reader(std::string name);
    void set_establish_rv(LONG rv);

    // --- what happened
    std::vector<std::string> calls() const;
    std::vector<std::string> calls_starting_with(const std::string& prefix) const;
    std::optional<FakeTag> current_tag() const;
    int open_contexts() const;
    int open_connections() const;

    LONG establish_context(DWORD scope, SCARDCONTEXT& context) override;
    LONG release_context(SCARDCONTEXT context) override;
    LONG list_readers(SCARDCONTEXT context, std::vector<std::string>& names) override;
    LONG connect(SCARDCONTEXT context, const std::string& reader, DWORD share_mode,
                 DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) override;
    LONG transmit(SCARDHANDLE card, DWORD protocol, const Bytes& command, Bytes& response) override;
    LONG get_status_change(SCARDCONTEXT context, DWORD timeout_ms,
                           SCARD_READERSTATE& state) override;
    LONG disconnect(SCARDHANDLE card, DWORD disposition) override;

private:
    void record(std::string call) { calls_.push_back(std::move(call)); }
    Bytes answer(const Bytes& command);
    DWORD reader_state(const std::string& reader) const;

    std::chrono::microseconds per_ms_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    int open_contexts_ = 0;
    int open_connections_ = 0;
    SCARDCONTEXT next_handle_ = 100;
    int page_writes_ = 0;
    std::uint32_t event_counter_ = 0;
};

// Virtual time: pauses advance the clock at once and are recorded.
class FakeClock final : public Clock {
public:
    TimePoint now() override { return now_; }
    void sleep_for(Millis pause) override {
        now_ += pause;
        pauses.push_back(pause.count());
    }
    std::vector<long> pauses;

private:
    TimePoint now_{};
};

// Real time, shrunk: a 500 ms pause takes 500 × per_ms.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(std::chrono::microseconds per_ms = std::chrono::microseconds(20))
        : per_ms_(per_ms) {}
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Millis pause) override { std::this_thread::sleep_for(per_ms_ * pause.count()); }

private:
    std::chrono::microseconds per_ms_;
};

}  // namespace tessaro::nfc::testing
