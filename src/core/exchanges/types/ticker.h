// src/core/exchanges/types/ticker.h
#pragma once

#include <string>
#include <unordered_map>

#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// A symbol's latest ticker values as a venue's ticker stream writes them.
struct TickerData {
    util::Decimal price;   // last price
    util::Decimal change;  // 24-hour change in percent
    util::Decimal volume;  // 24-hour quote volume

    friend bool operator==(const TickerData&, const TickerData&) = default;
};

// What a ticker stream publishes: symbol -> its latest values.
using TickerMap = std::unordered_map<std::string, TickerData>;

// One symbol's 24-hour statistics as the watchlist asks them of a venue.
struct Ticker24h {
    std::string symbol;
    util::Decimal price;   // last price
    util::Decimal change;  // 24-hour change in percent
    util::Decimal volume;  // 24-hour quote volume

    friend bool operator==(const Ticker24h&, const Ticker24h&) = default;
};

}  // namespace quelt_core::exchanges::types
