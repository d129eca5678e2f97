/*
 * Models the tag as 180 bytes of memory in 4-byte pages plus a separate UID. respond() checks a
 * command, then reads or writes that memory or returns just a two-byte status word; the read and
 * write counters move on success only. The setters change the same memory and UID directly,
 * without touching the counters.
 */
#include "type2_tag.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tessaro::virtual_card {
namespace {

const Bytes kOk{0x90, 0x00};
const Bytes kWrongLength{0x67, 0x00};
const Bytes kNotAllowed{0x69, 0x86};
const Bytes kNotFound{0x6A, 0x82};
const Bytes kFunctionNotSupported{0x6A, 0x81};
const Bytes kUnknownInstruction{0x6D, 0x00};
const Bytes kUnknownClass{0x6E, 0x00};

Bytes with_ok(Bytes data) {
    data.insert(data.end(), kOk.begin(), kOk.end());
    return data;
}

}  // namespace

// The user pages start as zeros. The UID is kept in uid_ only, so reading pages 0 to 2 does not
// show it.
Type2Tag::Type2Tag() : memory_(kPages * 4, 0), uid_{0x04, 0x5A, 0x1C, 0x22, 0x8E, 0x61, 0x80} {
    memory_[12] = 0xE1, memory_[13] = 0x10, memory_[14] = 0x12;  // capability container
}

Bytes Type2Tag::respond(const Bytes& command) {
    if (command.size() < 5) return kWrongLength;
    if (command[0] != 0xFF) return kUnknownClass;
    const std::uint8_t ins = command[1], p1 = command[2], page = command[3];
    switch (ins) {
        case 0xCA:  // Get Data
            return p1 == 0x00 ? with_ok(uid_) : kFunctionNotSupported;
        case 0xB0: {  // Read Binary
            // A length byte of 0 means 16 bytes, that is four pages.
            const std::size_t length = command[4] == 0 ? 16 : command[4];
            const std::size_t offset = page * 4u;
            // Page 44 with 16 bytes would end at 176 + 16 = 192, past the 180 bytes.
            if (offset + length > memory_.size()) return kNotFound;
            ++reads_;
            return with_ok(Bytes(memory_.begin() + offset, memory_.begin() + offset + length));
        }
        case 0xD6: {  // Update Binary, one page
            if (command[4] != 4 || command.size() != 9) return kWrongLength;
            // Comes before the check for pages 0 to 2, so a refused page 1 answers 6A82, not 6986.
            if (refused_page_ == page || page >= kPages) return kNotFound;
            if (page < 3) return kNotAllowed;  // UID and lock bytes
            std::copy(command.begin() + 5, command.end(), memory_.begin() + page * 4);
            ++writes_;
            return kOk;
        }
        default:
            return kUnknownInstruction;
    }
}

void Type2Tag::set_uid(Bytes uid) { uid_ = std::move(uid); }

void Type2Tag::set_area(const Bytes& bytes) {
    auto area = memory_.begin() + kFirstUserPage * 4;
    // Clears the area first, so a short value leaves no tail of a longer one.
    std::fill(area, area + 16, 0);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 16), area);
}

Bytes Type2Tag::area() const {
    auto area = memory_.begin() + kFirstUserPage * 4;
    return Bytes(area, area + 16);
}

const Bytes& type2_atr() {
    static const Bytes atr{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                           0x03, 0x06, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x68};
    return atr;
}

std::string to_hex(const Bytes& bytes) {
    std::string text;
    char digits[3];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

std::optional<Bytes> from_hex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone would take +1 as the number 1, so both characters must also be hex digits.
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

}  // namespace tessaro::virtual_card
