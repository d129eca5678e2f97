/*
 * Plays the PC/SC layer in memory, with a reader list, at most one tag and a text log of the
 * calls. Connect, transmit and status calls first use up their scripts and only then answer from
 * readers and tag, which counts as lying on the first reader. The methods share this state under
 * one mutex, so one thread can change the tag or readers while another waits in get_status_change;
 * such changes raise event_counter_ and wake the waiter. Counts of open contexts and connections
 * show whether each was given back.
 */
#include "fake_pcsc.h"

#include <algorithm>

#include "nfc/card_bytes.h"

namespace tessaro::nfc::testing {

// The area starts at byte 16, which is page 4 at four bytes a page. The text must fit into the
// memory from there on, since the copy checks no length; a shorter one leaves the bytes behind it
// unchanged.
FakeTag FakeTag::with_area(const std::string& bytes) {
    FakeTag t;
    std::copy(bytes.begin(), bytes.end(), t.memory.begin() + 16);
    return t;
}

std::string FakeTag::area() const { return std::string(memory.begin() + 16, memory.begin() + 32); }

void FakePcsc::place(FakeTag new_tag) {
    std::lock_guard lock(mutex_);
    tag = std::move(new_tag);
    ++event_counter_;
    changed_.notify_all();
}

void FakePcsc::lift() {
    std::lock_guard lock(mutex_);
    tag.reset();
    ++event_counter_;
    changed_.notify_all();
}

void FakePcsc::unplug_readers() {
    std::lock_guard lock(mutex_);
    readers.clear();
    ++event_counter_;
    changed_.notify_all();
}

void FakePcsc::plug_reader(std::string name) {
    std::lock_guard lock(mutex_);
    readers.push_back(std::move(name));
    ++event_counter_;
    changed_.notify_all();
}

void FakePcsc::set_establish_rv(LONG rv) {
    std::lock_guard lock(mutex_);
    establish_rv = rv;
}

std::vector<std::string> FakePcsc::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakePcsc::calls_starting_with(const std::string& prefix) const {
    std::vector<std::string> matching;
    // calls() takes the lock and returns a copy, so this method must not lock as well, and the
    // loop runs over a snapshot.
    for (auto& c : calls())
        if (c.rfind(prefix, 0) == 0) matching.push_back(c);
    return matching;
}

std::optional<FakeTag> FakePcsc::current_tag() const {
    std::lock_guard lock(mutex_);
    return tag;
}

int FakePcsc::open_contexts() const {
    std::lock_guard lock(mutex_);
    return open_contexts_;
}

int FakePcsc::open_connections() const {
    std::lock_guard lock(mutex_);
    return open_connections_;
}

LONG FakePcsc::establish_context(DWORD scope, SCARDCONTEXT& context) {
    std::lock_guard lock(mutex_);
    record(scope == SCARD_SCOPE_USER ? "establish user" : "establish other scope");
    // Logged before the failure returns, so refused attempts are visible, but they do not count as
    // open.
    if (establish_rv != SCARD_S_SUCCESS) return establish_rv;
    context = next_handle_++;
    ++open_contexts_;
    return SCARD_S_SUCCESS;
}

LONG FakePcsc::release_context(SCARDCONTEXT) {
    std::lock_guard lock(mutex_);
    record("release");
    --open_contexts_;
    return SCARD_S_SUCCESS;
}

LONG FakePcsc::list_readers(SCARDCONTEXT, std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    record("list");
    names.clear();
    if (list_rv != SCARD_S_SUCCESS) return list_rv;
    if (readers.empty()) return SCARD_E_NO_READERS_AVAILABLE;
    names = readers;
    return SCARD_S_SUCCESS;
}

LONG FakePcsc::connect(SCARDCONTEXT, const std::string& reader, DWORD share_mode,
                       DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) {
    std::lock_guard lock(mutex_);
    const bool exclusive = share_mode == SCARD_SHARE_EXCLUSIVE;
    const bool t0_or_t1 = preferred_protocols == (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1);
    // A request for anything but T0 and T1 combined adds words that spoil the exact texts the
    // tests compare.
    record(std::string("connect ") + (exclusive ? "exclusive" : "shared") +
           (t0_or_t1 ? "" : " wrong protocols") + " " + reader);
    LONG rv = SCARD_S_SUCCESS;
    // A scripted code wins over readers and tag; even SCARD_S_SUCCESS opens a connection without a
    // tag. Otherwise the causes are ranked: unknown reader, no card, then a card held elsewhere,
    // which hinders only an exclusive connect.
    if (!connect_script.empty()) {
        rv = connect_script.front();
        connect_script.pop_front();
    } else if (readers.empty() || reader != readers.front()) {
        rv = SCARD_E_UNKNOWN_READER;
    } else if (!tag) {
        rv = SCARD_E_NO_SMARTCARD;
    } else if (exclusive && held_by_other_program) {
        rv = SCARD_E_SHARING_VIOLATION;
    }
    if (rv != SCARD_S_SUCCESS) return rv;
    card = next_handle_++;
    active_protocol = SCARD_PROTOCOL_T1;
    ++open_connections_;
    return SCARD_S_SUCCESS;
}

LONG FakePcsc::transmit(SCARDHANDLE, DWORD protocol, const Bytes& command, Bytes& response) {
    std::lock_guard lock(mutex_);
    record("transmit " + hex_text(command) +
           (protocol == SCARD_PROTOCOL_T1 ? "" : " wrong protocol"));
    response.clear();
    // A scripted step leaves the tag untouched. Without one, a tag gone since the connect is
    // reported as removed.
    if (!transmit_script.empty()) {
        auto step = transmit_script.front();
        transmit_script.pop_front();
        response = step.response;
        return step.rv;
    }
    if (!tag) return SCARD_W_REMOVED_CARD;
    response = answer(command);
    return SCARD_S_SUCCESS;
}

// Needs the lock held and a tag present; transmit sees to both. For FFB0000410, page 4 gives
// offset 16 and the last byte gives length 16, so the answer is bytes 16 to 31 plus 9000, 18 bytes
// in all.
Bytes FakePcsc::answer(const Bytes& command) {
    const Bytes ok{0x90, 0x00};
    if (command.size() < 5 || command[0] != 0xFF) return {0x6E, 0x00};
    const std::uint8_t page = command[3];
    switch (command[1]) {
        case 0xCA: {
            Bytes r = tag->uid;
            r.insert(r.end(), ok.begin(), ok.end());
            return r;
        }
        case 0xB0: {
            const std::size_t offset = page * 4u, length = command[4];
            if (offset + length > tag->memory.size()) return {0x6A, 0x82};
            Bytes r(tag->memory.begin() + offset, tag->memory.begin() + offset + length);
            r.insert(r.end(), ok.begin(), ok.end());
            return r;
        }
        case 0xD6: {
            // Decided before anything is stored, so a refused page keeps its old bytes.
            if (auto refused = refused_pages.find(page); refused != refused_pages.end())
                return refused->second;
            if (command.size() != 9 || page * 4u + 4 > tag->memory.size()) return {0x67, 0x00};
            std::copy(command.begin() + 5, command.end(), tag->memory.begin() + page * 4);
            // The write that reaches the limit is still stored and answered with 9000; the card is
            // missing from the next transmit on.
            if (++page_writes_ == vanish_after_page_writes) {
                tag.reset();
                ++event_counter_;
                changed_.notify_all();
            }
            return ok;
        }
        default:
            return {0x6D, 0x00};
    }
}

// Takes no lock itself, as get_status_change calls it with the mutex held.
DWORD FakePcsc::reader_state(const std::string& reader) const {
    const bool present = !readers.empty() && reader == readers.front() && tag.has_value();
    return present ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY;
}

LONG FakePcsc::get_status_change(SCARDCONTEXT, DWORD timeout_ms, SCARD_READERSTATE& state) {
    std::unique_lock lock(mutex_);
    record("status " + std::to_string(timeout_ms));
    if (!status_script.empty()) {
        const LONG rv = status_script.front();
        status_script.pop_front();
        return rv;
    }
    const std::string reader = state.szReader;
    const auto unplugged = [&] {
        return std::find(readers.begin(), readers.end(), reader) == readers.end();
    };
    // Only the presence bit is compared, so a counter in the upper half of the caller's state is
    // no change by itself. SCARD_STATE_UNAWARE ends the wait at once.
    const auto differs = [&] {
        return state.dwCurrentState == SCARD_STATE_UNAWARE ||
               ((state.dwCurrentState ^ reader_state(reader)) & SCARD_STATE_PRESENT) != 0;
    };
    if (unplugged()) return SCARD_E_UNKNOWN_READER;
    // The wait gives up the mutex, so that place and lift can run meanwhile. The predicate is
    // tested before sleeping too, so a change made before the call is not missed. It is also true
    // for an unplugged reader, hence the second check below.
    if (!changed_.wait_for(lock, per_ms_ * timeout_ms, [&] { return unplugged() || differs(); }))
        return SCARD_E_TIMEOUT;
    if (unplugged()) return SCARD_E_UNKNOWN_READER;
    state.dwEventState = reader_state(reader) | SCARD_STATE_CHANGED | (event_counter_ << 16);
    return SCARD_S_SUCCESS;
}

LONG FakePcsc::disconnect(SCARDHANDLE, DWORD disposition) {
    std::lock_guard lock(mutex_);
    const bool unpower = disposition == SCARD_UNPOWER_CARD;
    record(std::string("disconnect ") + (unpower                           ? "unpower"
                                         : disposition == SCARD_RESET_CARD ? "reset"
                                                                           : "other"));
    // A failed unpower leaves the connection counted as open, so the caller has to disconnect
    // again.
    if (unpower && unpower_rv != SCARD_S_SUCCESS) return unpower_rv;
    --open_connections_;
    return SCARD_S_SUCCESS;
}

}  // namespace tessaro::nfc::testing
