// tests/core/codec/record_fixtures.h
#pragma once

// Small records shaped like the program's stored ones, to exercise every
// path of the generic readers and writers.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/util/decimal.h"

namespace quelt_test::records {

using quelt_core::codec::FieldAlias;
using quelt_core::codec::VariantAlias;
using quelt_core::codec::VariantKind;

enum class ExchangeName { Binance, Bybit, Okx };
BOOST_DESCRIBE_ENUM(ExchangeName, Binance, Bybit, Okx)

enum class MarketType { Spot, Futures, Forex, Moex };
BOOST_DESCRIBE_ENUM(MarketType, Spot, Futures, Forex, Moex)

// Stored in lower case, unlike MarketType.
enum class Market { Spot, Futures };
BOOST_DESCRIBE_ENUM(Market, Spot, Futures)
struct MarketRules {
    static constexpr std::array names{std::string_view{"spot"}, std::string_view{"futures"}};
};
MarketRules codec_rules(const Market*);

// An old name still read as its successor.
enum class TextAlign { Center, Right };
BOOST_DESCRIBE_ENUM(TextAlign, Center, Right)
struct TextAlignRules {
    static constexpr std::array aliases{VariantAlias{"Left", "Center"}};
};
TextAlignRules codec_rules(const TextAlign*);

struct SymbolPair {
    std::string base;
    std::string quote;
    bool operator==(const SymbolPair&) const = default;
};
BOOST_DESCRIBE_STRUCT(SymbolPair, (), (base, quote))

struct Exchange {
    ExchangeName name{};
    MarketType market_type{};
    bool operator==(const Exchange&) const = default;
};
BOOST_DESCRIBE_STRUCT(Exchange, (), (name, market_type))

namespace value_or_range {
struct Single {
    static constexpr auto variant_kind = VariantKind::newtype;
    std::string value;
    bool operator==(const Single&) const = default;
};
BOOST_DESCRIBE_STRUCT(Single, (), (value))
struct Range {
    static constexpr auto variant_kind = VariantKind::tuple;
    std::string lower;
    std::string upper;
    bool operator==(const Range&) const = default;
};
BOOST_DESCRIBE_STRUCT(Range, (), (lower, upper))
}  // namespace value_or_range

struct ValueOrRange : std::variant<value_or_range::Single, value_or_range::Range> {
    using variant::variant;
};

struct Volumes {
    std::vector<ValueOrRange> values;
    std::uint64_t active = 0;
    bool operator==(const Volumes&) const = default;
};
BOOST_DESCRIBE_STRUCT(Volumes, (), (values, active))

// Unit, struct and newtype alternatives side by side.
namespace proxy {
struct Auto {
    bool operator==(const Auto&) const = default;
};
BOOST_DESCRIBE_STRUCT(Auto, (), ())
struct Custom {
    std::string name;
    std::optional<std::uint16_t> port;
    bool operator==(const Custom&) const = default;
};
BOOST_DESCRIBE_STRUCT(Custom, (), (name, port))
}  // namespace proxy

struct Proxy : std::variant<proxy::Auto, proxy::Custom> {
    using variant::variant;
};

// A settings record: every missing key takes its default.
struct Prefs {
    std::uint32_t volume = 5;
    std::string theme = "dark";
    bool operator==(const Prefs&) const = default;
};
BOOST_DESCRIBE_STRUCT(Prefs, (), (volume, theme))
struct PrefsRules {
    static constexpr bool all_defaults = true;
};
PrefsRules codec_rules(const Prefs*);

// One required field, one defaulted field, one optional field, one alias.
struct Pane {
    std::string symbol;
    std::int32_t depth = 20;
    std::optional<std::string> note;
    bool operator==(const Pane&) const = default;
};
BOOST_DESCRIBE_STRUCT(Pane, (), (symbol, depth, note))
struct PaneRules {
    static constexpr std::array defaulted{std::string_view{"depth"}};
    static constexpr std::array aliases{FieldAlias{"ticker", "symbol"}};
};
PaneRules codec_rules(const Pane*);

// A record that leaves absent optional fields out, key and all.
struct Sparse {
    std::string id;
    std::optional<std::string> pub_key;
    std::optional<std::int8_t> level;
};
BOOST_DESCRIBE_STRUCT(Sparse, (), (id, pub_key, level))
struct SparseRules {
    static constexpr bool omit_absent = true;
};
SparseRules codec_rules(const Sparse*);

// Everything at once, nested, for round trips.
struct Snapshot {
    SymbolPair pair;
    std::optional<quelt_core::util::Decimal> limit;
    std::optional<std::string> absent;
    std::vector<ValueOrRange> presets;
    std::map<MarketType, std::string> labels;
    std::map<std::string, Exchange> venues;
    Proxy proxy;
    Market market{};
    double ratio = 0;
    float scale = 0;
    std::int64_t delta = 0;
    std::array<std::uint8_t, 2> rgb{};
    std::vector<std::vector<std::int16_t>> grid;
};
BOOST_DESCRIBE_STRUCT(Snapshot, (),
                      (pair, limit, absent, presets, labels, venues, proxy, market, ratio, scale, delta, rgb, grid))

}  // namespace quelt_test::records

namespace quelt_test::records {

// A record with a codec of its own: written as its bare text, read from a
// text, an integer, or the ordinary record form.
struct Price {
    std::string text;
    bool operator==(const Price&) const = default;
};
BOOST_DESCRIBE_STRUCT(Price, (), (text))

}  // namespace quelt_test::records

template <>
struct quelt_core::codec::Codec<quelt_test::records::Price> {
    template <Writer W>
    static void write(W& w, const quelt_test::records::Price& p) {
        w.write_str(p.text);
    }
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_test::records::Price& out) {
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(kind.error());
        if (*kind == ValueKind::integer) {
            auto v = r.read_u64("a price");
            if (!v) return std::unexpected(v.error());
            out.text = std::to_string(*v);
            return {};
        }
        if (*kind == ValueKind::string) {
            auto v = r.read_string();
            if (!v) return std::unexpected(v.error());
            out.text = std::move(*v);
            return {};
        }
        return generic_read(r, out);
    }
};
