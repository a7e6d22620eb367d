// src/core/storage/config/panes/chart.h
#pragma once

// The chart-pane defaults of the settings: what a new chart opens with,
// and a whole replacement record per venue. Held by the settings' pane
// defaults under "chart".

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/currency_type.h"
#include "core/storage/config/panes/venue_overrides.h"

namespace quelt_core::storage::config {

// The volume bars under (or over) the price chart.
struct VolumeIndicator {
    float space_ratio = 0.2F;  // share of the chart's height
    exchanges::types::CurrencyType currency_type = exchanges::types::CurrencyType::Quote;
    bool along_with_chart = false;

    friend bool operator==(const VolumeIndicator&, const VolumeIndicator&) = default;
};
BOOST_DESCRIBE_STRUCT(VolumeIndicator, (), (space_ratio, currency_type, along_with_chart))

struct ChartIndicators {
    VolumeIndicator volume;

    friend bool operator==(const ChartIndicators&, const ChartIndicators&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartIndicators, (), (volume))

struct ChartConfig;

// Venue by venue, a complete chart record replacing the main one. Read from
// YAML with the venue's exact variant name as key; any other key fails the
// whole map with "Unknown exchange: <key>".
using ChartOverrides = std::map<exchanges::types::ExchangeName, ChartConfig>;

struct ChartConfig {
    exchanges::types::TimeFrame default_time_frame{exchanges::types::TimeUnit::Minute, 15};
    float font_size = 12.0F;
    bool show_volume = false;
    ChartIndicators indicators;
    bool compact_small_prices = true;
    std::uint32_t top_padding = 0;
    std::uint32_t bottom_padding = 0;
    bool volume_hover_tooltip = true;  // the volume of the bar under the pointer
    bool show_trades = false;          // the user's own trades
    bool show_position = false;        // the user's open position
    std::uint32_t trades_limit = 50;   // latest own trades drawn
    ChartOverrides exchange_overrides;

    friend bool operator==(const ChartConfig&, const ChartConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartConfig, (),
                      (default_time_frame, font_size, show_volume, indicators, compact_small_prices, top_padding,
                       bottom_padding, volume_hover_tooltip, show_trades, show_position, trades_limit,
                       exchange_overrides))

struct ChartConfigRules {
    static constexpr std::string_view name = "Chart";
    static constexpr bool all_defaults = true;
};
ChartConfigRules codec_rules(const ChartConfig*);

inline constexpr std::uint32_t max_chart_padding = 500;
inline constexpr std::uint32_t max_chart_trades_limit = 500;

// Brings a loaded record into the ranges the chart can draw: paddings at
// most 500, trades_limit from 1 to 500. An override shares the main
// record's text size, volume indicator and volume switch, so a venue's
// chart never looks different only in those.
void sanitize_chart_config(ChartConfig& config);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::ChartOverrides> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::ChartOverrides& out) {
        return quelt_core::storage::config::read_venue_overrides(r, out);
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::ChartConfig> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::config::ChartConfig& value) {
        quelt_core::storage::config::write_without_empty_overrides(w, value);
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::ChartConfig, any)
