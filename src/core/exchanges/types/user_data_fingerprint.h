// src/core/exchanges/types/user_data_fingerprint.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// SipHash-1-3 with both keys zero, fed value by value. The account state's
// fingerprints are built with it; they live only in memory, so the byte
// form below matters for equality only, never for a stored file.
class FingerprintHasher {
public:
    void write_bytes(std::span<const std::uint8_t> bytes);

    void write_u8(std::uint8_t v) { write_bytes(std::span<const std::uint8_t>(&v, 1)); }
    void write_u32(std::uint32_t v);
    void write_u64(std::uint64_t v);

    // UTF-8 bytes and a 0xFF terminator, so ("ab","c") and ("a","bc") differ.
    void write_text(std::string_view text);
    // Normalised first: 1.50 and 1.5 feed the same words, and so do 0 and -0.00.
    void write_decimal(const util::Decimal& value);
    void write_bool(bool v) { write_u8(v ? 1 : 0); }
    // Days since 1970-01-01, the second of that day, the nanosecond.
    void write_time(UtcTime time);
    template <class E>
        requires std::is_enum_v<E>
    void write_enum(E value) {
        write_u64(static_cast<std::uint64_t>(value));
    }
    void write_len(std::size_t n) { write_u64(static_cast<std::uint64_t>(n)); }
    template <class T, class F>
    void write_optional(const std::optional<T>& value, F&& write_value) {
        write_u64(value ? 1 : 0);
        if (value) write_value(*value);
    }

    [[nodiscard]] std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);

    std::array<std::uint64_t, 4> v_{0x736f6d6570736575ULL, 0x646f72616e646f6dULL, 0x6c7967656e657261ULL,
                                    0x7465646279746573ULL};
    std::uint64_t tail_ = 0;     // the bytes of an incomplete block, little-endian
    std::size_t tail_len_ = 0;   // 0 to 7
    std::uint64_t total_len_ = 0;
};

}  // namespace quelt_core::exchanges::types
