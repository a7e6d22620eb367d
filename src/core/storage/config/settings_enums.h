// src/core/storage/config/settings_enums.h
#pragma once

// Small unit enumerations of the settings and pane records that no other
// record header owns. Each is stored by its variant name; the position of a
// variant is its MessagePack index, so variants are only ever appended.

#include <cstdint>

#include <boost/describe/enum.hpp>

namespace quelt_core::storage::config {

// The order type the smart-limit feature places.
enum class SmlOrderType : std::uint8_t { Limit, Market };
BOOST_DESCRIBE_ENUM(SmlOrderType, Limit, Market)

// The side an arbitrage order-book pane trades on.
enum class ArbitrageDirection : std::uint8_t { Buy, Sell };
BOOST_DESCRIBE_ENUM(ArbitrageDirection, Buy, Sell)

// How recurring orders spread over several connections: all at once, split,
// or one connection after another.
enum class SmartConnMode : std::uint8_t { Split, Queue };
BOOST_DESCRIBE_ENUM(SmartConnMode, Split, Queue)

// What the trade analysis pane shows.
enum class ViewMode : std::uint8_t { Trades, Balance };
BOOST_DESCRIBE_ENUM(ViewMode, Trades, Balance)

// The page of the hotkeys settings; the same order as the groups of a
// hotkey's action.
enum class HotkeysGroup : std::uint8_t { Common, Tab, Pane, OrderBook, Chart };
BOOST_DESCRIBE_ENUM(HotkeysGroup, Common, Tab, Pane, OrderBook, Chart)

}  // namespace quelt_core::storage::config
