// src/core/storage/data/levels.h
#pragma once

// The price levels of every market (`state/levels.ron`): the marks, signal
// levels and smart levels the charts and order books of one market share.
// The file holds one list per market; the order in which markets are
// written does not matter to the reader, so they are kept sorted and the
// same levels always make the same file.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/exchanges/types/exchange.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::data {

// The market a list of levels belongs to.
struct LevelsKey {
    exchanges::types::Exchange exchange;
    std::string symbol;

    friend bool operator==(const LevelsKey&, const LevelsKey&) = default;
    friend std::strong_ordering operator<=>(const LevelsKey& a, const LevelsKey& b) {
        return std::tie(a.exchange.name, a.exchange.market_type, a.symbol) <=>
               std::tie(b.exchange.name, b.exchange.market_type, b.symbol);
    }
};
BOOST_DESCRIBE_STRUCT(LevelsKey, (), (exchange, symbol))

// A YAML null reads as an empty key, which then fails on its first field.
struct LevelsKeyRules {
    static constexpr bool null_as_empty = true;
};
LevelsKeyRules codec_rules(const LevelsKey*);

// Mark: the user's own line. Signal: alerts once when crossed, then goes.
// Smart: mirrors a density the screener reports. Sml: watches the volume
// resting at its price and places an order when it is eaten.
enum class LevelKind : std::uint8_t { Mark, Signal, Smart, Sml };
BOOST_DESCRIBE_ENUM(LevelKind, Mark, Signal, Smart, Sml)

// What a smart level knows of the screener signal it follows.
struct SmartLevelData {
    std::string signal_id;
    std::uint32_t touch_count = 0;
    std::uint64_t lifetime_secs = 0;
    util::Decimal remaining_pct;  // of the signal's first volume, 0 to 100
    bool dead = false;            // the screener no longer reports it
    bool sound = false;

    friend bool operator==(const SmartLevelData&, const SmartLevelData&) = default;
};
BOOST_DESCRIBE_STRUCT(SmartLevelData, (), (signal_id, touch_count, lifetime_secs, remaining_pct, dead, sound))

enum class SmlDirection : std::uint8_t { Up, Down };
BOOST_DESCRIBE_ENUM(SmlDirection, Up, Down)

// Only the direction is kept: the resting volume is measured afresh from
// the live book after a restart.
struct SmlData {
    SmlDirection direction = SmlDirection::Up;

    friend bool operator==(const SmlData&, const SmlData&) = default;
};
BOOST_DESCRIBE_STRUCT(SmlData, (), (direction))

struct ChartLevel {
    util::Decimal price;
    LevelKind kind = LevelKind::Mark;
    std::optional<SmartLevelData> smart;
    std::optional<SmlData> sml;

    friend bool operator==(const ChartLevel&, const ChartLevel&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartLevel, (), (price, kind, smart, sml))

// The stored forms and their error texts call a level "Level".
struct ChartLevelRules {
    static constexpr std::string_view name = "Level";
};
ChartLevelRules codec_rules(const ChartLevel*);

// One market's levels, in the order they were set.
struct LevelsState {
    std::vector<ChartLevel> items;

    friend bool operator==(const LevelsState&, const LevelsState&) = default;
};
BOOST_DESCRIBE_STRUCT(LevelsState, (), (items))

struct Levels {
    std::map<LevelsKey, LevelsState> items;

    friend bool operator==(const Levels&, const Levels&) = default;
};
BOOST_DESCRIBE_STRUCT(Levels, (), (items))

}  // namespace quelt_core::storage::data
