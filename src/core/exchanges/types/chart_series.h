// src/core/exchanges/types/chart_series.h
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <vector>

#include "core/exchanges/types/kline.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// The lowest low and highest high of a chart's completed bars.
struct PriceRange {
    util::Decimal low;
    util::Decimal high;

    friend bool operator==(const PriceRange&, const PriceRange&) = default;
};

// The bars of one chart: the completed history, oldest first, and the live
// bar that stream updates merge into. The chart session's stream writes it
// under the session's lock; the pane reads it on its tick. The view draws
// from a shared snapshot of the history, so a drawing frame holds bars
// without holding the lock; the snapshot is copied only while a reader
// still holds the previous one.
class ChartSeries {
public:
    // Bars that open before the first bar go in at most up to this history
    // length.
    static constexpr std::size_t max_prepended_history = 20'000;

    ChartSeries() = default;
    ChartSeries(std::vector<Kline> history, Kline live_bar);

    const std::vector<Kline>& history() const { return history_; }
    const Kline& live_bar() const { return live_bar_; }
    // Merges write the live bar in place (apply_kline_update and the like).
    Kline& live_bar() { return live_bar_; }
    const std::optional<PriceRange>& price_range() const { return price_range_; }
    std::shared_ptr<const std::vector<Kline>> history_snapshot() const { return snapshot_; }

    // The candle the view should show as current, once per change.
    std::optional<Kline> take_pending_view_change() { return std::exchange(pending_view_change_, std::nullopt); }
    const std::optional<Kline>& pending_view_change() const { return pending_view_change_; }

    // Moves the history out, leaving it empty (a reseed carries it over to
    // a freshly built series).
    std::vector<Kline> take_history();

    // The live bar changed in place: the view shows it as the current candle.
    void take_live_candle();
    // Appends completed bars, oldest first, widening the price range, then
    // shows the new live bar.
    void append_bars(std::span<const Kline> bars);
    // Adds older bars before the history: only those opening before the
    // first bar (the live bar when the history is empty), ordered by open
    // time, the first of equal open times kept, and only the newest that
    // keep the history within max_prepended_history bars.
    void prepend_history(std::vector<Kline> bars);

private:
    void widen(const Kline& bar);
    std::vector<Kline>& writable_snapshot();

    std::vector<Kline> history_;
    Kline live_bar_;
    std::optional<PriceRange> price_range_;
    std::shared_ptr<std::vector<Kline>> snapshot_ = std::make_shared<std::vector<Kline>>();
    std::optional<Kline> pending_view_change_;
};

inline void chart_series_take_live_candle(ChartSeries& series) { series.take_live_candle(); }
inline void chart_series_append_bars(ChartSeries& series, std::span<const Kline> bars) { series.append_bars(bars); }
inline void chart_series_prepend_history(ChartSeries& series, std::vector<Kline> bars) {
    series.prepend_history(std::move(bars));
}

// Hands a merge result to the series: an outdated one changes nothing, an
// update in place shows the live bar, completed bars join the history.
void apply_kline_batch(ChartSeries& series, const KlineUpdate& update);

}  // namespace quelt_core::exchanges::types
