// src/core/storage/config/panes/chart_pane.h
#pragma once

// The saved chart pane, with the drawings it carries, and the chart pane
// that waits for a linked market. Charts saved before the drawings panel
// existed lack its flags and read with the panel closed.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"
#include "core/exchanges/types/time_frame.h"
#include "core/storage/config/drawing_style.h"
#include "core/storage/config/linked_panes.h"
#include "core/storage/date_time.h"
#include "core/storage/drawing_point.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::config {

// The identity of one drawing within its chart's drawings. A type of its
// own rather than a bare number: RON writes it in parentheses, "(7)".
struct DrawingId {
    std::uint64_t value = 0;

    friend bool operator==(const DrawingId&, const DrawingId&) = default;
    friend auto operator<=>(const DrawingId&, const DrawingId&) = default;
};

// The stored drawings. Every field of every kind is required; style comes
// last in each.
namespace drawing {
struct TrendLine {
    DrawingPoint a;
    DrawingPoint b;
    DrawingStyle style;
    friend bool operator==(const TrendLine&, const TrendLine&) = default;
};
BOOST_DESCRIBE_STRUCT(TrendLine, (), (a, b, style))

struct Ray {
    DrawingPoint a;
    DrawingPoint b;
    DrawingStyle style;
    friend bool operator==(const Ray&, const Ray&) = default;
};
BOOST_DESCRIBE_STRUCT(Ray, (), (a, b, style))

struct HLine {
    util::Decimal price;
    DrawingStyle style;
    friend bool operator==(const HLine&, const HLine&) = default;
};
BOOST_DESCRIBE_STRUCT(HLine, (), (price, style))

struct VLine {
    DateTime time;
    DrawingStyle style;
    friend bool operator==(const VLine&, const VLine&) = default;
};
BOOST_DESCRIBE_STRUCT(VLine, (), (time, style))

struct Cross {
    DrawingPoint at;
    DrawingStyle style;
    friend bool operator==(const Cross&, const Cross&) = default;
};
BOOST_DESCRIBE_STRUCT(Cross, (), (at, style))

struct Rect {
    DrawingPoint a;
    DrawingPoint b;
    DrawingStyle style;
    friend bool operator==(const Rect&, const Rect&) = default;
};
BOOST_DESCRIBE_STRUCT(Rect, (), (a, b, style))

struct HorizontalLine {
    util::Decimal price;
    DrawingStyle style;
    friend bool operator==(const HorizontalLine&, const HorizontalLine&) = default;
};
BOOST_DESCRIBE_STRUCT(HorizontalLine, (), (price, style))

struct HorizontalRay {
    DrawingPoint from;
    DrawingStyle style;
    friend bool operator==(const HorizontalRay&, const HorizontalRay&) = default;
};
BOOST_DESCRIBE_STRUCT(HorizontalRay, (), (from, style))
}  // namespace drawing

// HLine and HorizontalLine hold the same fields and stay two kinds.
struct Drawing : std::variant<drawing::TrendLine, drawing::Ray, drawing::HLine, drawing::VLine, drawing::Cross,
                              drawing::Rect, drawing::HorizontalLine, drawing::HorizontalRay> {
    using variant::variant;
};

// One chart's drawings. Read as stored: ids are not checked against each
// other or against next_id.
struct DrawingsState {
    std::vector<std::pair<DrawingId, Drawing>> items;
    std::uint64_t next_id = 0;
    std::set<DrawingId> locked;

    friend bool operator==(const DrawingsState&, const DrawingsState&) = default;
};
BOOST_DESCRIBE_STRUCT(DrawingsState, (), (items, next_id, locked))

struct DrawingsStateRules {
    static constexpr std::array defaulted{std::string_view{"locked"}};
};
DrawingsStateRules codec_rules(const DrawingsState*);

// A chart pane. The three secondary fields name the second instrument of a
// spread chart; none of them set is a plain chart. They are taken as they
// are, with no check that all three are present together.
struct ChartPane {
    exchanges::types::Exchange exchange;
    exchanges::types::SymbolPair symbol_pair;
    exchanges::types::TimeFrame time_frame;
    bool volume = false;
    bool drawings_panel = false;
    bool drawings_panel_pinned = false;
    DrawingsState drawings;
    std::optional<exchanges::types::Exchange> secondary_exchange;
    std::optional<exchanges::types::SymbolPair> secondary_symbol_pair;
    std::optional<std::string> secondary_symbol;

    friend bool operator==(const ChartPane&, const ChartPane&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartPane, (),
                      (exchange, symbol_pair, time_frame, volume, drawings_panel, drawings_panel_pinned, drawings,
                       secondary_exchange, secondary_symbol_pair, secondary_symbol))

struct ChartPaneRules {
    static constexpr std::array defaulted{std::string_view{"drawings_panel"},
                                          std::string_view{"drawings_panel_pinned"}, std::string_view{"drawings"}};
};
ChartPaneRules codec_rules(const ChartPane*);

// A chart pane before a market is linked: the market it last showed and its
// time frame, all required.
struct ChartEmptyLinkedPane {
    exchanges::types::Exchange exchange;
    exchanges::types::SymbolPair symbol;
    exchanges::types::TimeFrame time_frame;

    friend bool operator==(const ChartEmptyLinkedPane&, const ChartEmptyLinkedPane&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartEmptyLinkedPane, (), (exchange, symbol, time_frame))
EmptyLinkedPaneRules codec_rules(const ChartEmptyLinkedPane*);

}  // namespace quelt_core::storage::config

// RON writes the id as a one-element tuple, "(7)"; the other encodings as
// the bare integer.
template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::DrawingId> {
    using DrawingId = quelt_core::storage::config::DrawingId;

    template <Writer W>
    static void write(W& w, const DrawingId& id) {
        if constexpr (W::encoding == Encoding::ron)
            quelt_core::codec::write(w, std::tuple<std::uint64_t>{id.value});
        else
            w.write_uint(id.value, 64);
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, DrawingId& out) {
        if constexpr (R::encoding == Encoding::ron) {
            std::tuple<std::uint64_t> t;
            if (auto got = read_into(r, t); !got) return got;
            out.value = std::get<0>(t);
            return {};
        } else {
            return read_into(r, out.value);
        }
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::ChartPane, any)
