// bench/order_book_bench.cpp
// The live order book's hot path: every frame of every book stream passes
// through one of these calls with the market's slot locked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/order_book/derived_state.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::util::Decimal;

constexpr int depth = 1000;

// Prices in cents around 1,000.00: bids below, asks above.
Decimal cents(std::int64_t value) { return *Decimal::from_scaled(value, 2); }
Decimal qty(std::int64_t thousandths) { return *Decimal::from_scaled(thousandths, 3); }

constexpr std::int64_t top_bid = 100000;
constexpr std::int64_t top_ask = 100001;

OrderBookUpdate full_book(UpdateSequence sequence) {
    OrderBookUpdate update{sequence, {}, {}, true};
    for (int i = 0; i < depth; ++i) {
        update.bids.push_back({cents(top_bid - i), qty(1000 + i)});
        update.asks.push_back({cents(top_ask + i), qty(1000 + i)});
    }
    return update;
}

// With `large_volume_alerts`, both thresholds sound within half a percent
// of the middle: the first for the levels the updates raise to 2 and for
// those that return at 1.5, the second for the larger half of the raised.
LiveOrderBook new_bench_book(bool large_volume_alerts = false) {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = cents(1);
    OrderBookConfig settings;
    settings.max_depth = 100;
    // The thresholds below are in base units.
    settings.values_in = CurrencyType::Base;
    if (large_volume_alerts) {
        settings.display.large_volume_1 = qty(1500);
        settings.display.large_volume_1_alert = true;
        settings.display.large_volume_2 = qty(2030);
        settings.display.large_volume_2_alert = true;
        settings.display.large_volume_alert_max_distance = *Decimal::from_scaled(5, 1);
    }
    return *new_live_order_book(info, settings);
}

// Twenty levels near the top, as venues send them: most change a quantity,
// a few leave the book and come back in the next message.
std::vector<OrderBookUpdate> top_changes() {
    std::vector<OrderBookUpdate> updates(2);
    for (int k = 0; k < 2; ++k) {
        auto& u = updates[static_cast<std::size_t>(k)];
        for (int i = 0; i < 10; ++i) {
            const bool leaves = i % 5 == 3;
            const std::int64_t q = leaves ? (k == 0 ? 0 : 1500) : 2000 + 7 * i + k;
            u.bids.push_back({cents(top_bid - 1 - 3 * i), qty(q)});
            u.asks.push_back({cents(top_ask + 1 + 3 * i), qty(q)});
        }
    }
    return updates;
}

// Every update runs the derived-state step; the argument switches both
// large-volume alerts on (1) or leaves them off (0).
void BM_TwentyLevelUpdateIntoThousandLevels(benchmark::State& state) {
    const bool large_volume_alerts = state.range(0) != 0;
    LiveOrderBook book = new_bench_book(large_volume_alerts);
    if (!apply_order_book_snapshot(book, full_book(update_sequence::Single{1}))) {
        state.SkipWithError("snapshot failed");
        return;
    }
    std::vector<OrderBookUpdate> updates = top_changes();
    std::uint64_t id = 1;
    std::size_t next = 0;
    for (auto _ : state) {
        OrderBookUpdate& u = updates[next];
        next ^= 1;
        u.sequence = update_sequence::Single{++id};
        auto r = apply_order_book_update(book, u);
        benchmark::DoNotOptimize(r);
    }
    if (book.sync_state != BookSyncState::Synced || book.bids.size() + 2 < depth) {
        state.SkipWithError("the book did not follow the updates");
    }
    if (large_volume_alerts && book.alert_queue.empty()) state.SkipWithError("no large-volume alert was raised");
}
BENCHMARK(BM_TwentyLevelUpdateIntoThousandLevels)
    ->ArgName("large_volume_alerts")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What following the large levels saves: both thresholds by a walk over
// both whole sides, as every change would cost without it.
void BM_LargeVolumeWholeWalk(benchmark::State& state) {
    LiveOrderBook book = new_bench_book(true);
    if (!apply_order_book_snapshot(book, full_book(update_sequence::Unsequenced{}))) {
        state.SkipWithError("snapshot failed");
        return;
    }
    const auto& display = book.settings.display;
    const Decimal mid = *(book.best_bid + book.best_ask).checked_div(Decimal{2});
    const Decimal half = *(mid * display.large_volume_alert_max_distance).checked_div(Decimal{100});
    const std::optional<PriceRange> range = PriceRange{mid - half, mid + half};
    LargeVolumeSeen seen;
    for (auto _ : state) {
        std::size_t n = 0;
        n += count_new_large_levels(range, false, book.bids, book.price_grid, seen.first_bids, display.large_volume_1);
        n += count_new_large_levels(range, false, book.asks, book.price_grid, seen.first_asks, display.large_volume_1);
        n += count_new_large_levels(range, false, book.bids, book.price_grid, seen.second_bids, display.large_volume_2);
        n += count_new_large_levels(range, false, book.asks, book.price_grid, seen.second_asks, display.large_volume_2);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LargeVolumeWholeWalk)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ThousandLevelSnapshot(benchmark::State& state) {
    LiveOrderBook book = new_bench_book();
    const OrderBookUpdate snapshot = full_book(update_sequence::Unsequenced{});
    for (auto _ : state) {
        auto r = apply_order_book_snapshot(book, snapshot);
        benchmark::DoNotOptimize(r);
    }
    if (book.bids.size() != depth || book.asks.size() != depth) state.SkipWithError("snapshot failed");
}
BENCHMARK(BM_ThousandLevelSnapshot)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
