// bench/ladder_bench.cpp
// The ladder an order-book pane takes on every refresh of a changed book:
// 60 rows from a book of 1,000 levels per side, with the user's orders,
// pending entries and a column of prints.
#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "core/order_book/aggregation.h"
#include "core/order_book/ladder.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::util::Decimal;

constexpr int depth = 1000;
constexpr std::int64_t top_bid = 100000;  // 1,000.00
constexpr std::int64_t top_ask = 100001;
constexpr UtcTime now = UtcTime{std::chrono::seconds{1'700'000'000}};

Decimal cents(std::int64_t value) { return *Decimal::from_scaled(value, 2); }
Decimal qty(std::int64_t thousandths) { return *Decimal::from_scaled(thousandths, 3); }

AccountOrder user_order(int i, Side side, std::int64_t price_cents) {
    AccountOrder o;
    o.order_id = "order-" + std::to_string(i);
    o.client_id = "client-" + std::to_string(i);
    o.side = side;
    o.price = cents(price_cents);
    o.qty = qty(500 + i);
    return o;
}

LiveOrderBook bench_book(CurrencyType values_in) {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = cents(1);
    OrderBookConfig settings;
    settings.max_depth = 60;
    settings.values_in = values_in;
    LiveOrderBook book = *new_live_order_book(info, settings);

    OrderBookUpdate snapshot{update_sequence::Unsequenced{}, {}, {}, true};
    for (int i = 0; i < depth; ++i) {
        snapshot.bids.push_back({cents(top_bid - i), qty(1000 + 7 * i)});
        snapshot.asks.push_back({cents(top_ask + i), qty(1000 + 11 * i)});
    }
    (void)apply_order_book_snapshot(book, snapshot);
    book.centre_price = cents(top_bid);

    // Orders on and off the visible rows, a few of them being cancelled.
    for (int i = 0; i < 20; ++i) {
        book.user_orders.push_back(i % 2 == 0 ? user_order(i, Side::Buy, top_bid - 3 * i)
                                              : user_order(i, Side::Sell, top_ask + 3 * i));
    }
    for (int i = 0; i < 10; ++i) {
        PendingOrder entry;
        entry.order = i < 4 ? book.user_orders[static_cast<std::size_t>(i)]
                            : user_order(100 + i, i % 2 ? Side::Buy : Side::Sell, top_bid - i);
        entry.cancel = i < 4;
        entry.added_at = now;
        entry.in_flight = true;
        book.pending_orders.push_back(entry);
    }
    book.trailing_stops["order-5"] = TrailingStopTrack{cents(50), cents(top_ask + 40), Side::Sell};
    book.position = quelt_core::exchanges::types::UnifiedPosition{
        .symbol = "BTCUSDT", .price = cents(top_bid - 15), .amount = qty(2000)};
    book.marked_price = cents(top_ask + 10);

    // A full prints column around the top of the book.
    for (int i = 0; i < 50; ++i) {
        const Decimal price = cents(top_bid - 20 + i);
        book.trade_window.push_back({now, price, price, qty(100 + i), i % 3 == 0});
    }
    book.prints_changed = true;
    book.changed = true;
    (void)aggregate_trade_tape(book, now);
    return book;
}

void BM_LadderSnapshot60Rows(benchmark::State& state) {
    const LiveOrderBook book = bench_book(static_cast<CurrencyType>(state.range(0)));
    for (auto _ : state) {
        auto snapshot = build_ladder_snapshot(book, now);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_LadderSnapshot60Rows)
    ->Arg(static_cast<int>(CurrencyType::Base))
    ->Arg(static_cast<int>(CurrencyType::Quote))
    ->Unit(benchmark::kMicrosecond);

// The whole refresh of a book that changed without new trades.
void BM_AggregateChangedBook(benchmark::State& state) {
    LiveOrderBook book = bench_book(CurrencyType::Base);
    for (auto _ : state) {
        book.changed = true;
        auto snapshot = aggregate_trade_tape(book, now);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_AggregateChangedBook)->Unit(benchmark::kMicrosecond);

// An idle book: one flag test.
void BM_AggregateIdleBook(benchmark::State& state) {
    LiveOrderBook book = bench_book(CurrencyType::Base);
    for (auto _ : state) {
        auto snapshot = aggregate_trade_tape(book, now);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_AggregateIdleBook);

}  // namespace
