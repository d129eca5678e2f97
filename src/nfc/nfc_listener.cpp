#include "nfc/nfc_listener.h"

#include <cstdio>
#include <system_error>

#include "nfc/card_steps.h"
#include "nfc/pcsc_errors.h"

namespace tessaro::nfc {
namespace {

SCARD_READERSTATE fresh_reader_state(const std::string& reader) {
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    return state;
}

bool card_present(const SCARD_READERSTATE& state) {
    return (state.dwEventState & SCARD_STATE_PRESENT) != 0;
}

template <class Sink, class Value>
void deliver(const Sink& sink, const Value& value) {
    if (!sink) return;
    try {
        sink(value);
    } catch (...) {
        // An undeliverable event must not end the listener.
    }
}

}  // namespace

void log_to_stdout(const std::string& line) {
    // One write per line keeps lines whole when several threads log.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

PcscNfcListener::PcscNfcListener(PcscApi& api, Clock& clock, LogSink log)
    : api_(api), clock_(clock), log_(std::move(log)) {}

PcscNfcListener::~PcscNfcListener() {
    running_.store(false);
    std::lock_guard lock(workers_mutex_);
    for (auto& worker : workers_)
        if (worker.thread.joinable()) worker.thread.join();
}

void PcscNfcListener::start(MemberNumberSink sink, UnreadableCardSink unreadable) {
    if (running_.exchange(true)) return;
    const std::uint64_t generation = generation_.fetch_add(1) + 1;
    std::lock_guard lock(workers_mutex_);
    reap_finished_workers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread(
            [this, generation, done, sinks = Sinks{std::move(sink), std::move(unreadable)}] {
                run(generation, sinks);
                done->store(true);
            });
        workers_.push_back({std::move(thread), std::move(done)});
    } catch (const std::system_error& e) {
        // Without this reset every later start would find the flag set and do nothing.
        running_.store(false);
        log_(std::string("[NFC] listener could not start ") + e.what());
    }
}

void PcscNfcListener::stop() {
    running_.store(false);
    log_("[NFC] stop requested");
}

void PcscNfcListener::reap_finished_workers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void PcscNfcListener::run(std::uint64_t generation, const Sinks& sinks) {
    std::lock_guard listening(listening_);
    log_("[NFC] listener started");
    while (keeps_running(generation)) listen_on_first_reader(generation, sinks);
    log_("[NFC] listener stopped");
}

// One cycle: its own context, a fresh reader lookup, status waits until one fails.
void PcscNfcListener::listen_on_first_reader(std::uint64_t generation, const Sinks& sinks) {
    LONG rv = SCARD_S_SUCCESS;
    auto context = PcscContext::open(api_, rv);
    if (!context) {
        log_("[NFC] context error " + describe_pcsc_error(rv));
        clock_.sleep_for(kContextRetryPause);
        return;
    }
    auto lookup = first_reader(api_, context->handle());
    if (failed(lookup)) {
        log_("[NFC] no reader " + std::get<CardResult>(lookup).message);
        clock_.sleep_for(kReaderRetryPause);
        return;
    }
    const std::string& reader = std::get<std::string>(lookup);

    SCARD_READERSTATE state = fresh_reader_state(reader);
    while (keeps_running(generation)) {
        rv = api_.get_status_change(context->handle(), kStatusWaitMs, state);
        if (rv != SCARD_S_SUCCESS) {
            log_("[NFC] status change error " + describe_pcsc_error(rv));
            clock_.sleep_for(kStatusRetryPause);
            return;
        }
        if (!card_present(state)) {
            state.dwCurrentState = state.dwEventState;
            continue;
        }
        log_("[NFC] card present detected");
        const CardResult read = single_read(api_, context->handle(), reader);
        // A stopped listener tells nobody: the door may already be writing this card, and an
        // event arriving after the door listens again would describe a card long gone. A
        // newer start has taken over and reads the card itself.
        const bool current = keeps_running(generation);
        if (read.success && read.member_number) {
            if (current) {
                log_("[NFC] emit card read " + *read.member_number);
                deliver(sinks.card_read, *read.member_number);
            }
        } else {
            log_("[NFC] card present but no readable member number");
            // A card taken away before it could be read is no bad card.
            if (current && read.failure != CardFailure::no_card) {
                log_("[NFC] emit card unreadable");
                deliver(sinks.card_unreadable, read.message);
            }
        }
        wait_for_removal(context->handle(), reader, generation);
        log_("[NFC] card removed");
        state = fresh_reader_state(reader);
    }
}

void PcscNfcListener::wait_for_removal(SCARDCONTEXT context, const std::string& reader,
                                       std::uint64_t generation) {
    SCARD_READERSTATE state = fresh_reader_state(reader);
    while (keeps_running(generation)) {
        const LONG rv = api_.get_status_change(context, kRemovalWaitMs, state);
        if (rv == SCARD_E_TIMEOUT) continue;
        if (rv != SCARD_S_SUCCESS) {
            // The reader or the resource manager went away and took the card with it; this
            // context will not see either come back, so the next cycle opens a new one.
            log_("[NFC] reader lost while a card lay: " + describe_pcsc_error(rv));
            clock_.sleep_for(kRemovalRetryPause);
            return;
        }
        if (!card_present(state)) return;
        state.dwCurrentState = state.dwEventState;
    }
}

}  // namespace tessaro::nfc
