// Kline merges on a chart stream: every trade print and kline message of a
// chart's symbol goes through one of them under the session's lock, so
// their cost bounds how long the pane waits to read the series.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/exchanges/types/chart_series.h"
#include "core/exchanges/types/kline.h"

namespace {

using namespace quelt_core::exchanges::types;
using quelt_core::util::Decimal;

constexpr TimeFrame one_minute{TimeUnit::Minute, 1};
const UtcTime start = UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 5 / 1}};

Decimal dec(std::string_view s) { return *Decimal::parse(s); }

Kline minute_bar(std::int64_t i, Decimal price, Decimal volume) {
    return make_kline(start + std::chrono::minutes{i}, one_minute, price, price, price, price, volume,
                      price * volume);
}

// A kline message restating the live bar with more volume: the commonest
// message of a kline stream.
void BM_KlineUpdateSameBar(benchmark::State& state) {
    ChartSeries series({}, minute_bar(0, dec("27000.10"), dec("1")));
    Kline update = series.live_bar();
    const Decimal step = dec("0.001");
    for (auto _ : state) {
        update.volume = update.volume + step;
        auto r = apply_kline_update(series.live_bar(), update, one_minute);
        apply_kline_batch(series, *r);
        benchmark::DoNotOptimize(series.live_bar());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KlineUpdateSameBar);

// A trade print inside the live bar.
void BM_TradeSameBar(benchmark::State& state) {
    ChartSeries series({}, minute_bar(0, dec("27000.10"), dec("1")));
    const Decimal prices[] = {dec("27000.20"), dec("26999.90"), dec("27000.15"), dec("27001.00")};
    const Decimal qty = dec("0.015");
    const UtcTime inside = start + std::chrono::seconds{30};
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = apply_trade_to_kline(series.live_bar(), inside, prices[i++ & 3], qty, one_minute);
        apply_kline_batch(series, *r);
        benchmark::DoNotOptimize(series.live_bar());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TradeSameBar);

// A minute of a busy symbol: state.range(0) trades and one kline message
// per bar, then the next bar's first message rolls the bar over into the
// history. One iteration is a session of 1,000 bars.
void BM_ChartStreamSession(benchmark::State& state) {
    const auto trades_per_bar = static_cast<int>(state.range(0));
    constexpr int bars = 1'000;
    const Decimal qty = dec("0.015");
    std::vector<Decimal> prices;
    for (int i = 0; i < 16; ++i) prices.push_back(dec("27000.10") + Decimal(i) * dec("0.05"));
    for (auto _ : state) {
        ChartSeries series({}, minute_bar(0, prices[0], dec("0")));
        for (int b = 0; b < bars; ++b) {
            const UtcTime open = start + std::chrono::minutes{b};
            for (int t = 0; t < trades_per_bar; ++t) {
                auto r = apply_trade_to_kline(series.live_bar(), open + std::chrono::milliseconds{t * 50},
                                              prices[static_cast<std::size_t>(t) & 15], qty, one_minute);
                apply_kline_batch(series, *r);
            }
            Kline message = series.live_bar();
            message.volume = message.volume + qty;
            auto r = apply_kline_update(series.live_bar(), message, one_minute);
            apply_kline_batch(series, *r);
        }
        benchmark::DoNotOptimize(series.history().data());
    }
    state.SetItemsProcessed(state.iterations() * bars * (trades_per_bar + 1));
}
BENCHMARK(BM_ChartStreamSession)->Arg(1)->Arg(50);

// A venue silent for an hour on a one-second chart: 3,600 flat bars.
void BM_GapFill(benchmark::State& state) {
    const TimeFrame one_second{TimeUnit::Second, 1};
    const Decimal price = dec("27000.10");
    for (auto _ : state) {
        ChartSeries series({}, make_kline(start, one_second, price, price, price, price, dec("1"), price));
        auto r = apply_trade_to_kline(series.live_bar(), start + std::chrono::hours{1}, price, dec("1"), one_second);
        apply_kline_batch(series, *r);
        benchmark::DoNotOptimize(series.history().data());
    }
    state.SetItemsProcessed(state.iterations() * 3'600);
}
BENCHMARK(BM_GapFill);

// Monthly stepping of a chart's time axis across a century.
void BM_AdvanceMonths(benchmark::State& state) {
    UtcTime t = UtcTime{std::chrono::sys_days{std::chrono::year{1990} / 1 / 31}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(add_months_to_time(t, 1'200));
        benchmark::DoNotOptimize(advance_by_time_frame(t, 1, TimeUnit::Month));
    }
}
BENCHMARK(BM_AdvanceMonths);

}  // namespace
