#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace tessaro::nfc {

// Called from the listener thread for every card whose member number could be
// read; the host marshals it onto the UI thread.
using MemberNumberSink = std::function<void(const std::string& member_number)>;

// Called from the listener thread, once per placement, for a card that was detected but
// carries no readable member number (blank, foreign or failing card), so the door can
// tell a bad card from a dead reader. The reason is German.
using UnreadableCardSink = std::function<void(const std::string& reason)>;

// Lives for the whole run of the host; the command handlers and the listener
// thread share only this state.
class NfcListenerState {
public:
    virtual ~NfcListenerState() = default;
    // Starts the listener thread unless one is running already.
    virtual void start(MemberNumberSink sink, UnreadableCardSink unreadable = nullptr) = 0;
    // Asks the listener thread to end; returns at once.
    virtual void stop() = 0;
    bool is_running() const { return running_.load(); }

protected:
    std::atomic<bool> running_{false};
};

}  // namespace tessaro::nfc
