// bench/order_book_bench.cpp
// The live order book's hot path: every frame of every book stream passes
// through one of these calls with the market's slot locked.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

LiveOrderBook new_bench_book() {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = cents(1);
    OrderBookConfig settings;
    settings.max_depth = 100;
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

void BM_TwentyLevelUpdateIntoThousandLevels(benchmark::State& state) {
    LiveOrderBook book = new_bench_book();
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
}
BENCHMARK(BM_TwentyLevelUpdateIntoThousandLevels)->Repetitions(5)->ReportAggregatesOnly(true);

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
