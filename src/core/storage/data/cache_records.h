// src/core/storage/data/cache_records.h
#pragma once

// Records of the cache and state files that have stored forms of their own:
// the point of a chart drawing with its RFC 3339 time, and the drawings map
// keyed by chart. The symbols-cache entry (SymbolInfo), the price alert
// level (PriceLevel) and the density status marks of a section filter are
// stored by their own descriptions.

#include <compare>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/time_frame.h"
#include "core/storage/keys.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::data {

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

// One anchor of a chart drawing.
struct DrawingPoint {
    DateTime time;
    util::Decimal price;

    friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};
BOOST_DESCRIBE_STRUCT(DrawingPoint, (), (time, price))

// The drawings of every chart, by venue, market and pair. A key that stands
// twice in a file keeps its later state. The state of one chart's drawings
// belongs to the chart; its description is read by its own codec.
template <class DrawingsState>
using DrawingsMap = std::map<DrawingsKey, DrawingsState>;

}  // namespace quelt_core::storage::data

template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::DateTime> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::data::DateTime& t) {
        w.write_str(quelt_core::storage::data::format_rfc3339(t));
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::data::DateTime& out) {
        using quelt_core::storage::data::rfc3339_expectation;
        auto text = r.read_string();
        if (!text) {
            auto e = std::move(text.error());
            if (e.kind == DecodeError::Kind::invalid_type || e.kind == DecodeError::Kind::invalid_value)
                e.expected = rfc3339_expectation;
            return std::unexpected(std::move(e));
        }
        auto parsed = quelt_core::storage::data::parse_rfc3339(*text);
        if (!parsed) return std::unexpected(r.locate(DecodeError::custom(parsed.error())));
        out = *parsed;
        return {};
    }
};

// A null point in YAML is a point with nothing in it, so the error names the
// first field it lacks rather than the null.
template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::DrawingPoint> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::data::DrawingPoint& out) {
        if constexpr (R::encoding == Encoding::yaml) {
            auto present = r.begin_option();
            if (!present) return std::unexpected(std::move(present.error()));
            if (!*present) return std::unexpected(r.locate(DecodeError::missing_field("time", "DrawingPoint")));
        }
        return generic_read(r, out);
    }
};
