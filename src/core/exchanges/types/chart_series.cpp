// src/core/exchanges/types/chart_series.cpp
#include "core/exchanges/types/chart_series.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

namespace quelt_core::exchanges::types {

ChartSeries::ChartSeries(std::vector<Kline> history, Kline live_bar)
    : history_(std::move(history)), live_bar_(std::move(live_bar)),
      snapshot_(std::make_shared<std::vector<Kline>>(history_)) {
    for (const auto& bar : history_) widen(bar);
}

void ChartSeries::widen(const Kline& bar) {
    if (!price_range_) {
        price_range_ = PriceRange{bar.low, bar.high};
        return;
    }
    if (bar.low < price_range_->low) price_range_->low = bar.low;
    if (bar.high > price_range_->high) price_range_->high = bar.high;
}

// Copy on write: the view may still draw from the snapshot it took.
std::vector<Kline>& ChartSeries::writable_snapshot() {
    if (snapshot_.use_count() != 1) snapshot_ = std::make_shared<std::vector<Kline>>(history_);
    return *snapshot_;
}

std::vector<Kline> ChartSeries::take_history() {
    std::vector<Kline> taken = std::move(history_);
    history_.clear();
    if (snapshot_.use_count() == 1)
        snapshot_->clear();
    else
        snapshot_ = std::make_shared<std::vector<Kline>>();
    return taken;
}

void ChartSeries::take_live_candle() { pending_view_change_ = live_bar_; }

void ChartSeries::append_bars(std::span<const Kline> bars) {
    if (!bars.empty()) {
        const bool shared = snapshot_.use_count() != 1;
        history_.insert(history_.end(), bars.begin(), bars.end());
        for (const auto& bar : bars) widen(bar);
        if (shared)
            writable_snapshot();
        else
            snapshot_->insert(snapshot_->end(), bars.begin(), bars.end());
    }
    take_live_candle();
}

void ChartSeries::prepend_history(std::vector<Kline> bars) {
    if (history_.size() >= max_prepended_history) return;
    const UtcTime first = history_.empty() ? live_bar_.open_time : history_.front().open_time;
    std::erase_if(bars, [&](const Kline& k) { return k.open_time >= first; });
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Kline& a, const Kline& b) { return a.open_time < b.open_time; });
    bars.erase(std::unique(bars.begin(), bars.end(),
                           [](const Kline& a, const Kline& b) { return a.open_time == b.open_time; }),
               bars.end());
    const std::size_t room = max_prepended_history - history_.size();
    if (bars.size() > room) bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(room));
    if (bars.empty()) return;
    for (const auto& bar : bars) widen(bar);
    history_.insert(history_.begin(), std::make_move_iterator(bars.begin()), std::make_move_iterator(bars.end()));
    if (snapshot_.use_count() == 1)
        *snapshot_ = history_;
    else
        snapshot_ = std::make_shared<std::vector<Kline>>(history_);
}

void apply_kline_batch(ChartSeries& series, const KlineUpdate& update) {
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, KlineUpdate::Updated>)
                series.take_live_candle();
            else if constexpr (std::is_same_v<K, KlineUpdate::Completed>)
                series.append_bars(kind.bars);
        },
        update.kind);
}

}  // namespace quelt_core::exchanges::types
