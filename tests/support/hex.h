// tests/support/hex.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Byte-exact expectations of binary encodings read best as spaced hex pairs
// ("82 A4 62 61"); tests on both sides of a codec share these two helpers.
namespace quelt_test {

// Pairs of hex digits; blanks between them are skipped.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

enum class HexCase { lower, upper };

// Each byte as two digits, separated by one blank.
inline std::string to_hex(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::lower) {
    const char* digits = letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const auto b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace quelt_test
