// src/core/order_book/trade_window.cpp
#include "core/order_book/trade_window.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/order_book/live_order_book.h"

namespace quelt_core::order_book {
namespace {

util::Decimal window_volume(const LiveOrderBook& book, const exchanges::types::PublicTrade& trade) {
    if (book.settings.trades.values_in == CurrencyType::Quote && !is_lots_instrument(book.symbol_info.symbol)) {
        return trade.qty * trade.price;
    }
    return trade.qty;
}

// Whether `later` falls in [print time, print time + interval). A late trade
// (negative difference) never merges: it would stretch a print backwards in
// time. The difference is taken unsigned so that timestamps from both ends of
// the range cannot overflow it, and compared in whole milliseconds (exact for
// a whole-millisecond interval) so that a hand-edited huge interval cannot
// overflow either.
bool within_interval(exchanges::types::UtcTime print_time, exchanges::types::UtcTime later,
                     const OrderBookTradesConfig& config) {
    const std::chrono::milliseconds interval = config.grouping_interval;
    if (later < print_time || interval.count() <= 0) return false;
    const auto since = static_cast<std::uint64_t>(later.time_since_epoch().count()) -
                       static_cast<std::uint64_t>(print_time.time_since_epoch().count());
    constexpr std::uint64_t nanos_per_milli = 1'000'000;
    // since < interval × 10^6 exactly when floor(since ÷ 10^6) < interval.
    return since / nanos_per_milli < static_cast<std::uint64_t>(interval.count());
}

}  // namespace

void push_trade_into_window(LiveOrderBook& book, const exchanges::types::PublicTrade& trade) {
    const auto& config = book.settings.trades;
    const auto volume = window_volume(book, trade);
    auto& window = book.trade_window;

    if (!window.empty()) {
        auto& newest = window.front();
        if (trade.is_buyer_maker == newest.is_buyer_maker && within_interval(newest.time, trade.time, config)) {
            newest.volume += volume;
            newest.low = std::min(newest.low, trade.price);
            newest.high = std::max(newest.high, trade.price);
            if (config.extend_grouping) newest.time = trade.time;
            return;
        }
    }

    window.push_front({trade.time, trade.price, trade.price, volume, trade.is_buyer_maker});
    while (window.size() > config.visible) window.pop_back();
}

}  // namespace quelt_core::order_book
