// src/core/order_book/order_book_config.h
#pragma once

#include <chrono>
#include <cstdint>

#include <boost/describe/enum.hpp>

#include "core/util/decimal.h"

namespace quelt_core::order_book {

// How the order-book pane counts volumes.
enum class CurrencyType : std::uint8_t { Base, Quote, Lots };
BOOST_DESCRIBE_ENUM(CurrencyType, Base, Quote, Lots)

// The display settings a live book reads for its large-volume alerts.
struct OrderBookDisplayConfig {
    util::Decimal large_volume_1;
    bool large_volume_1_alert = false;
    util::Decimal large_volume_2;
    bool large_volume_2_alert = false;
    // Percent of the middle price within which a large level raises an
    // alert; zero: no limit.
    util::Decimal large_volume_alert_max_distance{10};
    // The large-trade alert: a trade whose notional (quote currency) reaches
    // the threshold queues an alert while this is on.
    bool large_print_alert = false;
    util::Decimal large_print_min_size{100000};
    // Volume bars scaled to the visible levels; off: a full bar is
    // `manual_volume_fill`.
    bool auto_volume_fill = true;
    util::Decimal manual_volume_fill{100};
};

// The prints settings a live book reads for its trade window.
struct OrderBookTradesConfig {
    // Most prints the window keeps.
    std::uint32_t visible = 50;
    // Same-side trades closer than this to the newest print merge into it;
    // zero or less keeps every trade apart.
    std::chrono::milliseconds grouping_interval{200};
    // A merge moves the print's time to the merged trade, so a steady
    // stream of fills keeps growing one print.
    bool extend_grouping = true;
    // Prints below this volume are left out of the prints column.
    util::Decimal min_size_filter;
    // Prints from this volume on keep their gap in the column.
    util::Decimal min_size_keep_gap;
    // Prints from this volume on show their label.
    util::Decimal min_value_label;
    CurrencyType values_in = CurrencyType::Quote;
    // Decimals of print labels below 1,000.
    std::uint32_t print_decimals = 0;
};

// The pane's effective order-book settings, as far as a live book reads
// them; the settings records grow the rest of the fields around these.
struct OrderBookConfig {
    std::uint64_t max_depth = 300;
    // The ladder re-centres when the middle comes within this many rows of
    // the edge of the visible rows.
    std::uint32_t auto_center_threshold = 5;
    // With automatic volume bars, the fraction of the visible row volumes
    // that a full bar reaches: 1.0 is the largest.
    util::Decimal max_volume_percentile = *util::Decimal::from_scaled(10, 1);
    // A zoomed-out grid (10 ticks a row or more) drops the decimals its rows
    // no longer need.
    bool dynamic_price_rescale = true;
    CurrencyType values_in = CurrencyType::Quote;
    OrderBookDisplayConfig display;
    OrderBookTradesConfig trades;
};

}  // namespace quelt_core::order_book
