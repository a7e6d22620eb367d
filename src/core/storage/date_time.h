// src/core/storage/date_time.h
#pragma once

// A moment as the stored files write it: RFC 3339 text, to the nanosecond.
// Settings, caches, state files and telemetry all store moments this way.

#include <compare>
#include <expected>
#include <string>
#include <string_view>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/time_frame.h"

namespace quelt_core::storage {

// A moment stored as RFC 3339 text, to the nanosecond.
struct DateTime {
    exchanges::types::UtcTime value{};

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// Strict RFC 3339: "2024-03-05T07:08:09Z", an optional fraction of up to
// nine digits, and "Z" or an offset "+03:00" (turned into UTC). "T" and "Z"
// may be lower case. A moment outside the years 1677 to 2262 cannot be held
// and is refused. The error is the reason, without the text.
[[nodiscard]] std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);
// UTC with "Z"; the fraction only when there is one, in 3, 6 or 9 digits.
[[nodiscard]] std::string format_rfc3339(DateTime time);

inline constexpr std::string_view rfc3339_expectation = "an RFC 3339 formatted date and time string";

}  // namespace quelt_core::storage


template <>
struct quelt_core::codec::Codec<quelt_core::storage::DateTime> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::DateTime& t) {
        w.write_str(quelt_core::storage::format_rfc3339(t));
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::DateTime& out) {
        using quelt_core::storage::rfc3339_expectation;
        auto text = r.read_string();
        if (!text) {
            auto e = std::move(text.error());
            if (e.kind == DecodeError::Kind::invalid_type || e.kind == DecodeError::Kind::invalid_value)
                e.expected = rfc3339_expectation;
            return std::unexpected(std::move(e));
        }
        auto parsed = quelt_core::storage::parse_rfc3339(*text);
        if (!parsed) return std::unexpected(r.locate(DecodeError::custom(parsed.error())));
        out = *parsed;
        return {};
    }
};
