// src/core/storage/config/tables.h
#pragma once

// Settings of the account tables (trades, positions, balances): each table
// keeps a settings, a filter and a visibility section. They are stored as
// the defaults for new tables in the general config and as the content of a
// tables pane in the saved pane trees, in any of the stored encodings.
//
// Missing keys: a record's default (its member initialisers) is what a new
// table starts from; only the keys named in each record's rules may be
// missing when it is read, the others are required. A missing optional key
// reads as absent, except in the positional MessagePack form, where every
// field up to the last one present must stand.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"

namespace quelt_core::storage::config {

using exchanges::types::ExchangeName;
using exchanges::types::MarketType;
using exchanges::types::SymbolPair;

enum class TradesColumn : std::uint8_t {
    Date,
    Time,
    Exchange,
    MarketType,
    Connection,
    Symbol,
    Action,
    Price,
    Quantity,
    QuoteQuantity,
    Pnl,
    Commission,
    Funding,
};
BOOST_DESCRIBE_ENUM(TradesColumn, Date, Time, Exchange, MarketType, Connection, Symbol, Action, Price, Quantity,
                    QuoteQuantity, Pnl, Commission, Funding)

enum class PositionsColumn : std::uint8_t {
    Exchange,
    Connection,
    Symbol,
    Side,
    AvgPrice,
    Quantity,
    QuoteQuantity,
    Percent,
    Pnl,
    Close,
};
BOOST_DESCRIBE_ENUM(PositionsColumn, Exchange, Connection, Symbol, Side, AvgPrice, Quantity, QuoteQuantity, Percent,
                    Pnl, Close)

enum class BalancesColumn : std::uint8_t {
    Exchange,
    MarketType,
    Connection,
    Asset,
    Amount,
    Available,
    Locked,
    Pnl,
    Reset,
};
BOOST_DESCRIBE_ENUM(BalancesColumn, Exchange, MarketType, Connection, Asset, Amount, Available, Locked, Pnl, Reset)

// A span of whole days, stored as its signed day count. Read back only
// within what a millisecond clock can represent, so that code subtracting
// it from a time point cannot overflow.
struct DaySpan {
    static constexpr std::int64_t max_days = 106'751'991'167;

    std::chrono::days days{};
    friend bool operator==(const DaySpan&, const DaySpan&) = default;
};

struct TradesSettings {
    DaySpan max_period{std::chrono::days{7}};  // how far back the table reaches
    bool merge_by_order = true;                // the fills of one order make one row
    bool compact_symbols = true;
    std::optional<TradesColumn> grouping;
    friend bool operator==(const TradesSettings&, const TradesSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(TradesSettings, (), (max_period, merge_by_order, compact_symbols, grouping))

// Each present field keeps only the rows that match it.
struct TradesFilter {
    std::optional<ExchangeName> exchange;
    std::optional<MarketType> market_type;
    std::optional<std::string> connection;
    std::optional<SymbolPair> symbol;
    friend bool operator==(const TradesFilter&, const TradesFilter&) = default;
};
BOOST_DESCRIBE_STRUCT(TradesFilter, (), (exchange, market_type, connection, symbol))

// One flag per column, true when shown.
struct TradesVisibility {
    bool date = true;
    bool time = true;
    bool exchange = true;
    bool market_type = true;
    bool connection = false;
    bool symbol = true;
    bool action = true;
    bool price = true;
    bool quantity = true;
    bool quote_quantity = false;
    bool pnl = true;
    bool commission = false;
    bool funding = false;
    friend bool operator==(const TradesVisibility&, const TradesVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(TradesVisibility, (),
                      (date, time, exchange, market_type, connection, symbol, action, price, quantity,
                       quote_quantity, pnl, commission, funding))

// Columns added after the first stored files: older files lack them.
struct TradesVisibilityRules {
    static constexpr std::array defaulted{std::string_view{"quote_quantity"}, std::string_view{"commission"},
                                          std::string_view{"funding"}};
};
TradesVisibilityRules codec_rules(const TradesVisibility*);

struct PositionsSettings {
    bool compact_symbols = true;
    std::optional<PositionsColumn> grouping;
    friend bool operator==(const PositionsSettings&, const PositionsSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(PositionsSettings, (), (compact_symbols, grouping))

struct PositionsFilter {
    std::optional<ExchangeName> exchange;
    std::optional<std::string> connection;
    std::optional<SymbolPair> symbol;
    // Rows worth less (in US dollars) are hidden; kept as the user typed it.
    std::string hide_below;
    friend bool operator==(const PositionsFilter&, const PositionsFilter&) = default;
};
BOOST_DESCRIBE_STRUCT(PositionsFilter, (), (exchange, connection, symbol, hide_below))

struct PositionsFilterRules {
    static constexpr std::array defaulted{std::string_view{"hide_below"}};
};
PositionsFilterRules codec_rules(const PositionsFilter*);

struct PositionsVisibility {
    bool exchange = true;
    bool connection = false;
    bool symbol = true;
    bool side = true;
    bool avg_price = true;
    bool quantity = true;
    bool quote_quantity = true;
    bool percent = true;
    bool pnl = true;
    bool close = false;
    friend bool operator==(const PositionsVisibility&, const PositionsVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(PositionsVisibility, (),
                      (exchange, connection, symbol, side, avg_price, quantity, quote_quantity, percent, pnl, close))

struct PositionsVisibilityRules {
    static constexpr std::array defaulted{std::string_view{"close"}};
};
PositionsVisibilityRules codec_rules(const PositionsVisibility*);

struct BalancesSettings {
    std::optional<BalancesColumn> grouping;
    friend bool operator==(const BalancesSettings&, const BalancesSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(BalancesSettings, (), (grouping))

struct BalancesFilter {
    std::optional<ExchangeName> exchange;
    std::optional<MarketType> market_type;
    std::optional<std::string> connection;
    std::optional<std::string> asset;  // a coin code
    bool show_other_coins = false;
    // Balances worth less (in US dollars) are hidden; kept as the user typed it.
    std::string hide_below;
    friend bool operator==(const BalancesFilter&, const BalancesFilter&) = default;
};
BOOST_DESCRIBE_STRUCT(BalancesFilter, (), (exchange, market_type, connection, asset, show_other_coins, hide_below))

struct BalancesFilterRules {
    static constexpr std::array defaulted{std::string_view{"show_other_coins"}, std::string_view{"hide_below"}};
};
BalancesFilterRules codec_rules(const BalancesFilter*);

struct BalancesVisibility {
    bool exchange = true;
    bool market_type = true;
    bool connection = false;
    bool asset = true;
    bool amount = true;
    bool available = true;
    bool locked = true;
    bool pnl = true;
    bool reset = false;
    friend bool operator==(const BalancesVisibility&, const BalancesVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(BalancesVisibility, (),
                      (exchange, market_type, connection, asset, amount, available, locked, pnl, reset))

struct BalancesVisibilityRules {
    static constexpr std::array defaulted{std::string_view{"available"}, std::string_view{"locked"},
                                          std::string_view{"reset"}};
};
BalancesVisibilityRules codec_rules(const BalancesVisibility*);

// The three tables' settings; every section is required when read.
struct TradesConfig {
    TradesSettings settings;
    TradesFilter filter;
    TradesVisibility visibility;
    friend bool operator==(const TradesConfig&, const TradesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(TradesConfig, (), (settings, filter, visibility))

struct PositionsConfig {
    PositionsSettings settings;
    PositionsFilter filter;
    PositionsVisibility visibility;
    friend bool operator==(const PositionsConfig&, const PositionsConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(PositionsConfig, (), (settings, filter, visibility))

struct BalancesConfig {
    BalancesSettings settings;
    BalancesFilter filter;
    BalancesVisibility visibility;
    friend bool operator==(const BalancesConfig&, const BalancesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(BalancesConfig, (), (settings, filter, visibility))

// Read on its own from a pane or the table defaults, where a YAML null
// stands for an empty section and so fails on "settings".
struct BalancesConfigRules {
    static constexpr bool null_as_empty = true;
};
BalancesConfigRules codec_rules(const BalancesConfig*);

namespace tables_pane {
struct Trades {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    TradesConfig config;
    friend bool operator==(const Trades&, const Trades&) = default;
};
BOOST_DESCRIBE_STRUCT(Trades, (), (config))

struct Positions {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    PositionsConfig config;
    friend bool operator==(const Positions&, const Positions&) = default;
};
BOOST_DESCRIBE_STRUCT(Positions, (), (config))

struct Balances {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    BalancesConfig config;
    friend bool operator==(const Balances&, const Balances&) = default;
};
BOOST_DESCRIBE_STRUCT(Balances, (), (config))
}  // namespace tables_pane

// The content of a tables pane: which table it shows, with its settings.
struct TablesPane : std::variant<tables_pane::Trades, tables_pane::Positions, tables_pane::Balances> {
    using variant::variant;
};

// The defaults new table panes start from, with the text size of every
// table pane. A present record must hold all four keys.
struct TablesConfig {
    std::uint32_t font_size = 14;
    TradesConfig trades;
    PositionsConfig positions;
    BalancesConfig balances;
    friend bool operator==(const TablesConfig&, const TablesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(TablesConfig, (), (font_size, trades, positions, balances))

struct TablesConfigRules {
    static constexpr std::string_view name = "Tables";
};
TablesConfigRules codec_rules(const TablesConfig*);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::DaySpan> {
    using DaySpan = quelt_core::storage::config::DaySpan;

    template <Writer W>
    static void write(W& w, const DaySpan& value) {
        w.write_int(static_cast<std::int64_t>(value.days.count()), 64);
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, DaySpan& out) {
        auto days = r.read_i64("i64");
        if (!days) return std::unexpected(std::move(days.error()));
        if (*days > DaySpan::max_days || *days < -DaySpan::max_days) {
            const auto found = *days < 0 ? Found::signed_integer(*days)
                                         : Found::unsigned_integer(static_cast<std::uint64_t>(*days));
            return std::unexpected(r.locate(DecodeError::invalid_value(found, "a span of at most 106751991167 days")));
        }
        out.days = std::chrono::days{*days};
        return {};
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::TablesConfig, any)
QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::TablesPane, any)
