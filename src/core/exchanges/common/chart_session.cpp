// src/core/exchanges/common/chart_session.cpp
#include "core/exchanges/common/chart_session.h"

#include <chrono>
#include <limits>
#include <optional>
#include <utility>

#include "core/codec/debug_text.h"
#include "core/util/data_changed.h"
#include "core/util/log.h"

namespace quelt_core::exchanges::common {

namespace {

namespace log = util::log;
using types::Kline;
using types::TimeFrame;

std::int64_t unix_millis(types::UtcTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// One bar in milliseconds, months as 31 days and years as 366. Saturates
// instead of overflowing for intervals no venue offers.
std::int64_t bar_length_millis(TimeFrame frame) {
    const std::int64_t seconds = types::longest_bar_seconds(frame);
    if (seconds > std::numeric_limits<std::int64_t>::max() / 1000) return std::numeric_limits<std::int64_t>::max();
    return seconds * 1000;
}

// A reconnect that lost more than two bars leaves a hole the carried history
// cannot fill: worth a line, though the bars are merged all the same.
void warn_on_reseed_gap(const ChartState& fresh, const Kline& last_taken) {
    const auto& history = fresh.series.history();
    const Kline& first_fresh = history.empty() ? fresh.series.live_bar() : history.front();
    const std::int64_t gap = unix_millis(first_fresh.open_time) - unix_millis(last_taken.open_time);
    const std::int64_t bar = bar_length_millis(fresh.time_frame);
    // gap > 2 × bar, written so that neither side can overflow.
    if (bar <= 0 || gap <= bar || gap - bar <= bar) return;

    static auto& lg = log::logger("quelt_core::exchanges::common::tracker");
    if (!lg.enabled(log::Level::warn)) return;
    const std::string time_frame = codec::debug_text(fresh.time_frame);
    const std::int64_t missed_bars = gap / bar - 1;
    lg.warn("Chart reseed: gap between old and fresh series",
            {{"symbol", fresh.symbol_info.symbol}, {"time_frame", time_frame}, {"missed_bars", missed_bars}});
}

std::expected<types::KlineUpdate, types::KlineError> merge_item(Kline& live, const ChartStreamItem& item,
                                                                 TimeFrame frame) {
    if (const auto* kline = std::get_if<ChartKlineMessage>(&item)) {
        const Kline update = types::make_kline(kline->open_time, frame, kline->open, kline->high, kline->low,
                                               kline->close, kline->volume, kline->quote_volume);
        return types::apply_kline_update(live, update, frame);
    }
    const auto& trade = std::get<ChartTradeMessage>(item);
    return types::apply_trade_to_kline(live, trade.time, trade.price, trade.quantity, frame);
}

}  // namespace

std::string_view chart_slot_name(ChartSlot slot) {
    switch (slot) {
        case ChartSlot::Primary: return "Primary";
        case ChartSlot::Secondary: return "Secondary";
    }
    return "Primary";
}

ChartSessionHandles new_chart_session_handles() { return types::ws::new_stream_handles<ChartState>(); }

std::string ChartBuildError::to_string() const {
    switch (kind) {
        case Kind::EmptyKlines: return "klines is empty";
    }
    return "klines is empty";
}

std::string ChartBuildError::debug_string() const {
    switch (kind) {
        case Kind::EmptyKlines: return "EmptyKlines";
    }
    return "EmptyKlines";
}

std::string ChartInitialBuildError::to_string() const {
    return "Failed to build initial chart: " + source.to_string();
}

std::string ChartInitialBuildError::debug_string() const {
    return "ChartInitialBuildError(" + source.debug_string() + ")";
}

ChartInitialBuildError chart_initial_build_error(ChartBuildError error) {
    return ChartInitialBuildError{std::move(error)};
}

std::expected<ChartState, ChartBuildError> build_chart_series_from_klines(std::vector<Kline> klines,
                                                                          types::SymbolInfo symbol_info,
                                                                          TimeFrame time_frame) {
    if (klines.empty()) return std::unexpected(ChartBuildError{ChartBuildError::Kind::EmptyKlines});
    Kline live_bar = std::move(klines.back());
    klines.pop_back();
    return ChartState{std::move(symbol_info), time_frame, types::ChartSeries(std::move(klines), std::move(live_bar))};
}

void reseed_shared_chart_series(const ChartSessionHandles& handles, ChartState fresh) {
    std::vector<Kline> taken;
    handles.slot->modify([&](ChartState& old) {
        if (old.symbol_info.symbol == fresh.symbol_info.symbol && old.time_frame == fresh.time_frame)
            taken = old.series.take_history();
    });

    // Only the reseed holds the fresh state here, so the merge runs without
    // the lock and the pane is not kept waiting by it.
    if (!taken.empty()) {
        warn_on_reseed_gap(fresh, taken.back());
        fresh.series.prepend_history(std::move(taken));
    }

    // Raises series_changed, then series_reset, each after the lock is gone
    // and each with a wake, so a pane that sees a flag finds the new state.
    types::ws::publish_stream_value(handles, std::move(fresh));
}

bool apply_chart_stream_batch(const ChartSessionHandles& handles, std::span<const ChartStreamItem> items) {
    return handles.slot->with_state([&](types::ws::SlotState<ChartState>& state) {
        ChartState* chart = state.value();
        if (!state.is_live() || chart == nullptr) return false;
        for (const auto& item : items) {
            auto merged = merge_item(chart->series.live_bar(), item, chart->time_frame);
            if (!merged) {
                static auto& lg = log::logger("quelt_core::exchanges::common::charts");
                const std::string error = merged.error().to_string();
                lg.warn("Chart update refused", {{"symbol", chart->symbol_info.symbol}, {"error", error}});
                continue;
            }
            types::apply_kline_batch(chart->series, *merged);
        }
        // Raised before the lock goes, so the pane cannot take the flag and
        // then read a half-applied batch.
        handles.data_changed->store(true);
        util::wake_ui_once();
        return true;
    });
}

}  // namespace quelt_core::exchanges::common
