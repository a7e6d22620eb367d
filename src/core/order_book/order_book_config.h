// src/core/order_book/order_book_config.h
#pragma once

#include <chrono>
#include <cstdint>

#include "core/util/decimal.h"

namespace quelt_core::order_book {

// How the order-book pane counts volumes.
enum class CurrencyType : std::uint8_t { Base, Quote, Lots };

// The display settings a live book reads for its large-volume alerts.
struct OrderBookDisplayConfig {
    util::Decimal large_volume_1;
    bool large_volume_1_alert = false;
    util::Decimal large_volume_2;
    bool large_volume_2_alert = false;
    // Percent of the middle price within which a large level raises an alert.
    util::Decimal large_volume_alert_max_distance;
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
    CurrencyType values_in = CurrencyType::Quote;
};

// The pane's effective order-book settings, as far as a live book reads
// them; the settings records grow the rest of the fields around these.
struct OrderBookConfig {
    std::uint64_t max_depth = 0;
    std::uint32_t auto_center_threshold = 0;
    CurrencyType values_in = CurrencyType::Base;
    OrderBookDisplayConfig display;
    OrderBookTradesConfig trades;
};

}  // namespace quelt_core::order_book
