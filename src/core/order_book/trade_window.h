// src/core/order_book/trade_window.h
#pragma once

#include "core/exchanges/types/public_trade.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

struct LiveOrderBook;

// One print of a book's trade window: same-side trades that followed each
// other within the grouping interval, merged.
struct TradeWindowEntry {
    // The first trade's time, or the newest merged one's with `extend_grouping`.
    exchanges::types::UtcTime time{};
    util::Decimal low;
    util::Decimal high;
    // Quantity, or quantity × price when the prints count in quote currency.
    util::Decimal volume;
    // The side of every merged trade; true: the aggressors sold.
    bool is_buyer_maker = false;

    friend bool operator==(const TradeWindowEntry&, const TradeWindowEntry&) = default;
};

// Files one trade into the book's window (newest print at the front): it
// merges into the newest print or starts a new one, and the window is then
// cut to the `visible` setting. Call with the book's slot locked; the
// caller raises `prints_changed`.
void push_trade_into_window(LiveOrderBook& book, const exchanges::types::PublicTrade& trade);

}  // namespace quelt_core::order_book
