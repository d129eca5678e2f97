#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "nfc/pcsc_api.h"

namespace tessaro::nfc {

// The member number area: pages 4 to 7 of a Type 2 tag, 4 bytes each.
inline constexpr std::uint8_t kFirstAreaPage = 4;
inline constexpr std::size_t kAreaPages = 4;
inline constexpr std::size_t kPageSize = 4;
inline constexpr std::size_t kAreaSize = kAreaPages * kPageSize;

using AreaImage = std::array<std::uint8_t, kAreaSize>;

// Reader pseudo-commands of the PC/SC storage-card interface (class FF).
Bytes get_uid_command();
Bytes read_area_command();
Bytes write_page_command(std::uint8_t page, const std::uint8_t* four_bytes);

// The last two bytes of a response. A response shorter than two bytes reuses
// what it has (a single byte counts as both SW1 and SW2; none gives 00 00),
// so it can never pass as 90 00.
struct StatusWord {
    std::uint8_t sw1 = 0;
    std::uint8_t sw2 = 0;
    bool ok() const { return sw1 == 0x90 && sw2 == 0x00; }
    std::string hex() const;  // "6A82"
};
StatusWord status_word(const Bytes& response);

// Upper-case hex, two digits a byte ("FFB0000410").
std::string hex_text(std::span<const std::uint8_t> bytes);

// Upper-case hex of the response without its status word ("04A1B2C3D4E5F6").
std::string uid_text(const Bytes& response);

// UTF-8 with every invalid sequence replaced by U+FFFD (maximal subparts).
std::string decode_utf8_lossy(std::string_view bytes);

// The member number as read: response without status word, decoded lossily,
// trailing NULs dropped, then Unicode white space trimmed at both ends.
std::string member_number_text(const Bytes& response);

// The number's UTF-8 bytes padded with zeros; callers check the length first.
AreaImage member_number_area(std::string_view number);

}  // namespace tessaro::nfc
