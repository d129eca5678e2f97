#include "nfc/card_bytes.h"

#include <algorithm>
#include <cstdio>

namespace tessaro::nfc {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

constexpr char32_t kReplacement = 0xFFFD;

// Byte ranges of the second byte of a sequence by its lead byte (Unicode table 3-7).
struct LeadRule {
    int continuation = -1;  // -1: not a lead byte
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
};

LeadRule lead_rule(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {};
}

std::u32string decode(std::string_view bytes) {
    std::u32string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const LeadRule rule = lead_rule(lead);
        if (rule.continuation < 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t code = lead & (0xFF >> (rule.continuation + 2));
        std::size_t next = i + 1;
        bool complete = true;
        for (int k = 0; k < rule.continuation; ++k, ++next) {
            const std::uint8_t low = k == 0 ? rule.low : 0x80;
            const std::uint8_t high = k == 0 ? rule.high : 0xBF;
            if (next >= bytes.size()) {
                complete = false;
                break;
            }
            const auto c = static_cast<std::uint8_t>(bytes[next]);
            if (c < low || c > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (c & 0x3F);
        }
        out.push_back(complete ? code : kReplacement);
        i = next;
    }
    return out;
}

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string_view without_status_word(const Bytes& response) {
    const std::size_t n = response.size() >= 2 ? response.size() - 2 : 0;
    return {reinterpret_cast<const char*>(response.data()), n};
}

}  // namespace

Bytes get_uid_command() { return {0xFF, 0xCA, 0x00, 0x00, 0x00}; }

Bytes read_area_command() {
    return {0xFF, 0xB0, 0x00, kFirstAreaPage, static_cast<std::uint8_t>(kAreaSize)};
}

Bytes write_page_command(std::uint8_t page, const std::uint8_t* four_bytes) {
    return {0xFF,
            0xD6,
            0x00,
            page,
            static_cast<std::uint8_t>(kPageSize),
            four_bytes[0],
            four_bytes[1],
            four_bytes[2],
            four_bytes[3]};
}

std::string StatusWord::hex() const {
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", sw1, sw2);
    return text;
}

StatusWord status_word(const Bytes& response) {
    if (response.empty()) return {};
    const std::size_t n = response.size();
    return {response[n >= 2 ? n - 2 : 0], response[n - 1]};
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::string uid_text(const Bytes& response) {
    return hex_text(std::span(response).first(without_status_word(response).size()));
}

std::string decode_utf8_lossy(std::string_view bytes) { return encode(decode(bytes)); }

std::string member_number_text(const Bytes& response) {
    std::u32string text = decode(without_status_word(response));
    while (!text.empty() && text.back() == U'\0') text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), is_white_space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), is_white_space).base();
    return first < last ? encode(std::u32string(first, last)) : std::string();
}

AreaImage member_number_area(std::string_view number) {
    AreaImage area{};
    std::copy_n(number.begin(), std::min(number.size(), area.size()), area.begin());
    return area;
}

}  // namespace tessaro::nfc
