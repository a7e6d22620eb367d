// src/core/exchanges/types/public_trade.h
#pragma once

#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// One public trade of a market, whatever the venue's trade record looks
// like: what recent-trade requests answer and trade streams feed the books.
struct PublicTrade {
    UtcTime time{};
    util::Decimal price;
    util::Decimal qty;
    // The buyer was the resting order, so the aggressor sold.
    bool is_buyer_maker = false;

    friend bool operator==(const PublicTrade&, const PublicTrade&) = default;
};

}  // namespace quelt_core::exchanges::types
