#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::virtual_card {

using Bytes = std::vector<std::uint8_t>;

// An NFC Forum Type 2 tag behind a PC/SC Part 3 reader: answers the reader's
// class FF pseudo-commands from 4-byte pages. Pure, so its rules have tests.
class Type2Tag {
public:
    static constexpr std::size_t kPages = 45;  // an NTAG213's size
    static constexpr std::uint8_t kFirstUserPage = 4;

    Type2Tag();

    // Answer to one command APDU, status word included.
    Bytes respond(const Bytes& command);

    // True once the write that the vanish setting counts has been answered:
    // the card should then leave the field.
    bool wants_to_vanish() const { return vanish_at_write_ && writes_ >= *vanish_at_write_; }

    void set_uid(Bytes uid);
    const Bytes& uid() const { return uid_; }
    // Pages 4 to 7: the given bytes, zero-padded (at most 16 bytes).
    void set_area(const Bytes& bytes);
    Bytes area() const;
    void refuse_page(std::optional<std::uint8_t> page) { refused_page_ = page; }
    // Counts page writes from now on; nullopt keeps the card in the field.
    void vanish_after(std::optional<int> writes) {
        vanish_at_write_ = writes ? std::optional<int>(writes_ + *writes) : std::nullopt;
    }
    int writes() const { return writes_; }
    // Answered reads, so whoever laid the card knows when a reader has seen it.
    int reads() const { return reads_; }

private:
    Bytes memory_;
    Bytes uid_;
    std::optional<std::uint8_t> refused_page_;
    std::optional<int> vanish_at_write_;
    int writes_ = 0;
    int reads_ = 0;
};

// The ATR a PC/SC Part 3 reader reports for a Type 2 tag.
const Bytes& type2_atr();

std::string to_hex(const Bytes& bytes);
std::optional<Bytes> from_hex(const std::string& text);

}  // namespace tessaro::virtual_card
