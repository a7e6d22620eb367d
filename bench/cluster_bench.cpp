// bench/cluster_bench.cpp
// The tape and cluster paths: a live trade into a full tape and its bar, a
// rebuild of the bars from a full tape, and the view of those bars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "core/cluster/bars.h"
#include "core/cluster/view.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/tape.h"

namespace {

using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::TimeUnit;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::util::Decimal;

constexpr UtcTime t0 = UtcTime{std::chrono::seconds{1'700'000'000}};

// A trade every 50 ms wandering over about 40 rows of 0.5.
PublicTrade nth_trade(std::int64_t n) {
    const auto price = *Decimal::from_scaled(6'000'000 + (n * 7919) % 400, 2);
    return {t0 + std::chrono::milliseconds{50 * n}, price, *Decimal::from_scaled(1 + n % 97, 3), n % 3 == 0};
}

quelt_core::order_book::ClusterRing full_ring() {
    quelt_core::cluster::ClusterRingSettings settings;
    settings.time_frame = {TimeUnit::Minute, 1};
    settings.tick_step = 5;
    settings.history_bars = 100;
    settings.imbalance_threshold = Decimal(3);
    settings.stacked_min_length = 3;
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = *Decimal::from_scaled(1, 1);
    auto ring = quelt_core::order_book::make_cluster_ring(info, settings);
    for (std::int64_t n = 0; n < 20'000; ++n) quelt_core::order_book::push_trade_into_tape(ring, nth_trade(n));
    return ring;
}

void BM_PushTradeIntoFullTape(benchmark::State& state) {
    auto ring = full_ring();
    std::int64_t n = 20'000;
    for (auto _ : state) {
        quelt_core::order_book::push_trade_into_tape(ring, nth_trade(n++));
        benchmark::DoNotOptimize(ring.bars.back());
    }
}
BENCHMARK(BM_PushTradeIntoFullTape);

void BM_ResetClusterRingFromFullTape(benchmark::State& state) {
    auto ring = full_ring();
    for (auto _ : state) {
        quelt_core::cluster::reset_cluster_ring(ring);
        benchmark::DoNotOptimize(ring.bars.size());
    }
}
BENCHMARK(BM_ResetClusterRingFromFullTape)->Unit(benchmark::kMillisecond);

void BM_BuildClusterView(benchmark::State& state) {
    quelt_core::order_book::LiveOrderBook book;
    book.cluster_ring = full_ring();
    for (auto _ : state) {
        book.cluster_ring->view_stale = true;
        auto view = quelt_core::cluster::build_cluster_view(book);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_BuildClusterView)->Unit(benchmark::kMicrosecond);

}  // namespace
