// src/core/util/utf8.cpp
#include "core/util/utf8.h"

#include <cstdint>

namespace quelt_core::util {

namespace {

// What a lead byte promises: the sequence length and the range its first
// continuation byte must fall in. The ranges are those of the Unicode
// well-formed table; a length of 0 marks a byte that leads nothing.
struct LeadByte {
    std::size_t length = 0;
    std::uint8_t second_lo = 0x80;
    std::uint8_t second_hi = 0xBF;
};

LeadByte lead_byte(std::uint8_t b0) {
    if (b0 < 0x80) return {1};
    if (b0 >= 0xC2 && b0 <= 0xDF) return {2};
    if (b0 == 0xE0) return {3, 0xA0, 0xBF};
    if (b0 == 0xED) return {3, 0x80, 0x9F};
    if (b0 >= 0xE1 && b0 <= 0xEF) return {3};
    if (b0 == 0xF0) return {4, 0x90, 0xBF};
    if (b0 == 0xF4) return {4, 0x80, 0x8F};
    if (b0 >= 0xF1 && b0 <= 0xF3) return {4};
    return {};
}

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// How many bytes from `i` on still fit a prefix of the sequence the lead
// byte promises, the lead byte included.
std::size_t fitting_prefix(std::string_view s, std::size_t i, const LeadByte& lead) {
    std::size_t k = 1;
    while (k < lead.length && i + k < s.size()) {
        const auto b = byte_at(s, i + k);
        const bool ok = k == 1 ? (b >= lead.second_lo && b <= lead.second_hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        ++k;
    }
    return k;
}

// How many bytes one invalid sequence covers: the lead byte and the
// continuation bytes that still fit a prefix of a valid sequence, so each
// maximal invalid subpart becomes one replacement character.
std::size_t invalid_span(std::string_view s, std::size_t i) {
    const auto lead = lead_byte(byte_at(s, i));
    if (lead.length == 0) return 1;
    return fitting_prefix(s, i, lead);
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto lead = lead_byte(byte_at(bytes, i));
    if (lead.length == 0) return 0;
    return fitting_prefix(bytes, i, lead) == lead.length ? lead.length : 0;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto n = utf8_sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const auto n = utf8_sequence_length(bytes, i); n != 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += invalid_span(bytes, i);
        }
    }
    return out;
}

}  // namespace quelt_core::util
