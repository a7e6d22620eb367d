// src/core/storage/config/screener_enums.h
#pragma once

// Unit enumerations of the screener pane's stored state: its columns, sort
// keys and filter pages. The position of a variant is its MessagePack index,
// so variants are only ever appended.

#include <cstdint>

#include <boost/describe/enum.hpp>

namespace quelt_core::storage::config {

// The columns of the arbitrage screener table.
enum class ColumnId : std::uint8_t { Time, Source, Symbol, Exchange, Tags, Spread, Volume, Pnl };
BOOST_DESCRIBE_ENUM(ColumnId, Time, Source, Symbol, Exchange, Tags, Spread, Volume, Pnl)

// The columns of the density table. Exchange comes before Symbol here, while
// the density column widths list symbol first: each keeps its own order.
enum class DensityColumnId : std::uint8_t {
    Time,
    Exchange,
    Symbol,
    Side,
    Price,
    InitialNotional,
    CurrentNotional,
    AvgNotional,
    Eaten,
    Distance,
    Lifetime,
    Status,
    TouchCount,
    EventKind,
    TradeQty,
    PrevLifetime,
};
BOOST_DESCRIBE_ENUM(DensityColumnId, Time, Exchange, Symbol, Side, Price, InitialNotional, CurrentNotional,
                    AvgNotional, Eaten, Distance, Lifetime, Status, TouchCount, EventKind, TradeQty, PrevLifetime)

enum class ScreenerSortColumn : std::uint8_t { Time, Symbol, VolumePerMin, TheoreticalPnl, Spread, ExchangeCount };
BOOST_DESCRIBE_ENUM(ScreenerSortColumn, Time, Symbol, VolumePerMin, TheoreticalPnl, Spread, ExchangeCount)

// The page of the density filter editor.
enum class DensityFilterTab : std::uint8_t { Common, Individual, Blacklist, Export };
BOOST_DESCRIBE_ENUM(DensityFilterTab, Common, Individual, Blacklist, Export)

// Whether a filter edit applies to every venue or to the chosen one.
enum class ScopeSel : std::uint8_t { All, Exchange };
BOOST_DESCRIBE_ENUM(ScopeSel, All, Exchange)

}  // namespace quelt_core::storage::config
