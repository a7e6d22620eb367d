// src/core/storage/config/pane_enums.h
#pragma once

// Unit enumerations that pane records and the interface state store by
// name. The position of a variant is its MessagePack index, so variants are
// only ever appended.

#include <array>
#include <cstdint>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "core/codec/record.h"

namespace quelt_core::storage::config {

// The stroke of a chart drawing.
enum class LineStyle : std::uint8_t { Solid, Dashed, Dotted };
BOOST_DESCRIBE_ENUM(LineStyle, Solid, Dashed, Dotted)

// What a cluster cell shows.
enum class RenderMode : std::uint8_t { BidPlusAsk, Delta, BidAsk, BidMinusAsk };
BOOST_DESCRIBE_ENUM(RenderMode, BidPlusAsk, Delta, BidAsk, BidMinusAsk)

enum class Axis : std::uint8_t { Horizontal, Vertical };
BOOST_DESCRIBE_ENUM(Axis, Horizontal, Vertical)

// Where the text of the user's orders sits on the order-book ladder. Left
// was retired: files that still hold it get the centre, and it is never
// written again.
enum class UserOrderTextAlign : std::uint8_t { Center, Right };
BOOST_DESCRIBE_ENUM(UserOrderTextAlign, Center, Right)
struct UserOrderTextAlignRules {
    static constexpr std::array aliases{codec::VariantAlias{"Left", "Center"}};
};
UserOrderTextAlignRules codec_rules(const UserOrderTextAlign*);

// The period the trade analysis pane sums over.
enum class AnalysisPeriod : std::uint8_t { Day1, Day7, Day30, Day90 };
BOOST_DESCRIBE_ENUM(AnalysisPeriod, Day1, Day7, Day30, Day90)

enum class AnalysisSortColumn : std::uint8_t { Pnl, Total };
BOOST_DESCRIBE_ENUM(AnalysisSortColumn, Pnl, Total)

// The page the settings window opens on.
enum class SettingsModalType : std::uint8_t {
    General,
    Connections,
    Proxy,
    OrderBook,
    Prints,
    Cluster,
    Chart,
    Hotkeys,
    ThemeColors,
    Sounds,
    Trading,
    Scale,
    View,
    Referral,
    Functions,
    Cloud,
};
BOOST_DESCRIBE_ENUM(SettingsModalType, General, Connections, Proxy, OrderBook, Prints, Cluster, Chart, Hotkeys,
                    ThemeColors, Sounds, Trading, Scale, View, Referral, Functions, Cloud)

}  // namespace quelt_core::storage::config
