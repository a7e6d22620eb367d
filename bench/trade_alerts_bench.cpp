// bench/trade_alerts_bench.cpp
// Every live trade of every open book enters through one call with the
// market's slot locked: the alert checks, the cluster tape and bars, and the
// trade window.
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/cluster/bars.h"
#include "core/order_book/alerts.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/order_book/tape.h"
#include "core/price_alerts/price_levels.h"
#include "core/sound/sounds_settings.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::util::Decimal;

constexpr int depth = 1000;
constexpr std::int64_t top_bid = 100000;  // cents
constexpr std::int64_t top_ask = 100001;

Decimal cents(std::int64_t value) { return *Decimal::from_scaled(value, 2); }
Decimal qty(std::int64_t thousandths) { return *Decimal::from_scaled(thousandths, 3); }

// A synced book of 1,000 levels per side with a cluster ring, a few alert
// levels and the large-trade alert on.
LiveOrderBook new_bench_book() {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = cents(1);
    OrderBookConfig settings;
    settings.max_depth = 100;
    settings.display.large_print_alert = true;
    settings.display.large_print_min_size = Decimal{100000};
    LiveOrderBook book = *new_live_order_book(info, settings);

    OrderBookUpdate snapshot{update_sequence::Single{1}, {}, {}, true};
    for (int i = 0; i < depth; ++i) {
        snapshot.bids.push_back({cents(top_bid - i), qty(1000 + i)});
        snapshot.asks.push_back({cents(top_ask + i), qty(1000 + i)});
    }
    (void)apply_order_book_snapshot(book, snapshot);

    quelt_core::cluster::ClusterRingSettings ring;
    ring.tick_step = 10;
    ring.history_bars = 100;
    book.cluster_ring = make_cluster_ring(info, ring);
    for (int i = 0; i < 8; ++i) book.alert_level_prices.insert(cents(top_bid - 500 + 100 * i));
    return book;
}

// Price alerts on the book's symbol and on others, as a user keeps them.
void install_user_alerts() {
    using namespace quelt_core::price_alerts;
    PriceLevels levels;
    for (const char* symbol : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"}) {
        auto& list = levels.levels[symbol];
        for (int i = 0; i < 6; ++i) {
            list.push_back({cents(top_bid + 2000 + 100 * i), i % 2 ? CrossDirection::Below : CrossDirection::Above,
                            {}, false});
        }
    }
    global_price_levels().replace(std::move(levels));
}

// Trades a few ticks around the top, both sides, 10 ms apart: the price
// moves on most trades, so the price-alert check runs.
std::vector<PublicTrade> trade_stream(std::size_t count) {
    std::vector<PublicTrade> trades;
    trades.reserve(count);
    const UtcTime start{std::chrono::seconds{1'700'000'000}};
    for (std::size_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::int64_t>(i);
        trades.push_back({start + std::chrono::milliseconds{10 * k}, cents(top_bid - 3 + (k * 7) % 8),
                          qty(1 + (k * 13) % 900), i % 3 == 0});
    }
    return trades;
}

void BM_TradeThroughAlertsIntoBookWithClusterRing(benchmark::State& state) {
    auto sounds = quelt_core::sound::sounds_config();
    sounds.enabled = true;
    sounds.large_trade_alert.enabled = true;
    quelt_core::sound::set_sounds_config(sounds);
    install_user_alerts();

    LiveOrderBook book = new_bench_book();
    // Fill the tape first: the steady state overwrites its oldest trade.
    const std::vector<PublicTrade> warm = trade_stream(TradeTape::capacity);
    for (const auto& trade : warm) process_trade_alerts(book, trade);

    // The prices and sizes repeat; time keeps moving forward, as a stream's does.
    const std::vector<PublicTrade> trades = trade_stream(1 << 16);
    UtcTime time = warm.back().time;
    std::size_t next = 0;
    for (auto _ : state) {
        PublicTrade trade = trades[next];
        time += std::chrono::milliseconds{10};
        trade.time = time;
        process_trade_alerts(book, trade);
        next = (next + 1) & (trades.size() - 1);
        // Nothing drains the queue here; keep it from being the pane's job.
        if (book.alert_queue.size() == alert_queue_capacity) book.alert_queue.clear();
    }
    if (book.cluster_ring->tape.size() != TradeTape::capacity || book.trade_window.empty()) {
        state.SkipWithError("the trades did not reach the tape and window");
    }
}
BENCHMARK(BM_TradeThroughAlertsIntoBookWithClusterRing)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
