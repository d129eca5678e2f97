#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nfc/clock.h"
#include "nfc/listener_state.h"
#include "nfc/pcsc_api.h"

namespace tessaro::nfc {

// Where the "[NFC] …" lines go; one call per line, without the line break.
using LogSink = std::function<void(const std::string& line)>;
void log_to_stdout(const std::string& line);

inline constexpr DWORD kStatusWaitMs = 500;
inline constexpr DWORD kRemovalWaitMs = 250;
inline constexpr Millis kContextRetryPause{500};
inline constexpr Millis kReaderRetryPause{500};
inline constexpr Millis kStatusRetryPause{250};
inline constexpr Millis kRemovalRetryPause{250};

// Watches the first reader on a background thread and hands the member number
// of every laid card to the sink, once per placement; a card without a readable
// number goes to the unreadable sink instead.
//
// Beside the running flag each start draws a generation number, and a thread
// keeps listening only while the flag is set AND the generation is still its
// own. A stop followed by a quick start therefore retires the old thread
// instead of leaving it running beside the new one; the new thread also waits
// for the old one to end before it touches the reader, so at most one thread
// listens and each card gives one event.
class PcscNfcListener final : public NfcListenerState {
public:
    PcscNfcListener(PcscApi& api, Clock& clock, LogSink log = log_to_stdout);
    // Stops and waits for every listener thread, so none outlives the PC/SC seam.
    ~PcscNfcListener() override;

    void start(MemberNumberSink sink, UnreadableCardSink unreadable = nullptr) override;
    void stop() override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    struct Sinks {
        MemberNumberSink card_read;
        UnreadableCardSink card_unreadable;
    };

    void run(std::uint64_t generation, const Sinks& sinks);
    void listen_on_first_reader(std::uint64_t generation, const Sinks& sinks);
    void wait_for_removal(SCARDCONTEXT context, const std::string& reader,
                          std::uint64_t generation);
    bool keeps_running(std::uint64_t generation) const {
        return running_.load() && generation_.load() == generation;
    }
    void reap_finished_workers();

    PcscApi& api_;
    Clock& clock_;
    LogSink log_;
    std::atomic<std::uint64_t> generation_{0};
    std::mutex listening_;  // held by the thread that currently watches the reader
    std::mutex workers_mutex_;
    std::vector<Worker> workers_;
};

}  // namespace tessaro::nfc
