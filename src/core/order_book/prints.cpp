// src/core/order_book/prints.cpp
#include "core/order_book/prints.h"

#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/order_book/ladder.h"
#include "core/order_book/live_order_book.h"
#include "core/util/format.h"

namespace quelt_core::order_book {
namespace {

using util::Decimal;
using util::RoundingStrategy;

// Whole grid rows from `low` to `high`, both ends included; 1 when the span
// is negative or too large to count.
std::uint64_t rows_spanned(const Decimal& low, const Decimal& high, const Decimal& step) {
    const auto quotient = (high - low).checked_div(step);
    if (!quotient || quotient->is_sign_negative()) return 1;
    const auto whole = quotient->to_u64();
    if (!whole || *whole == std::numeric_limits<std::uint64_t>::max()) return 1;
    return *whole + 1;
}

TradePrint print_of(const TradeWindowEntry& entry, const Decimal& step, const OrderBookTradesConfig& config) {
    const Decimal high = snap_to_step(entry.high, step);
    const Decimal low = snap_to_step(entry.low, step);
    return TradePrint{
        .label = format_compact_volume(entry.volume, config.print_decimals),
        .price = high,
        .volume = entry.volume,
        .rows = rows_spanned(low, high, step),
        .keep_gap = entry.volume >= config.min_size_keep_gap,
        .show_label = entry.volume >= config.min_value_label,
        .is_buyer_maker = entry.is_buyer_maker,
    };
}

}  // namespace

Decimal snap_to_step(const Decimal& value, const Decimal& step) noexcept {
    if (step.is_zero() || step.is_sign_negative()) return value;
    const auto quotient = value.checked_div(step);
    if (!quotient) return value;
    return quotient->round_dp(0, RoundingStrategy::HalfAwayFromZero) * step;
}

std::string format_compact_volume(const Decimal& value, std::uint32_t decimals) {
    // Volumes multiplied out of venue texts carry trailing zeros that say
    // nothing: 2000.000 is labelled like 2000.
    const Decimal exact = value.normalize();
    // The shared short form leaves a zero blank; a print still shows its 0.
    if (exact.is_zero()) return exact.to_string();
    return util::format_compact_amount(exact, decimals);
}

void rebuild_trade_prints(LiveOrderBook& book) {
    const Decimal step = ladder_step(book);
    const auto& config = book.settings.trades;

    auto prints = std::make_shared<std::vector<TradePrint>>();
    prints->reserve(book.trade_window.size());
    for (const auto& entry : book.trade_window) {
        if (entry.volume < config.min_size_filter) continue;
        prints->push_back(print_of(entry, step, config));
    }

    // Older prints overwrite newer ones: a price leads one past its oldest print.
    std::unordered_map<Decimal, std::size_t> positions;
    positions.reserve(prints->size());
    for (std::size_t i = 0; i < prints->size(); ++i) positions.insert_or_assign((*prints)[i].price, i + 1);

    book.prints = std::move(prints);
    book.print_positions = std::move(positions);
}

}  // namespace quelt_core::order_book
