// src/core/cluster/bars.cpp
#include "core/cluster/bars.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <chrono>
#include <limits>
#include <utility>

#include "core/cluster/ring.h"
#include "core/util/fields.h"

namespace quelt_core::cluster {
namespace {

using exchanges::types::PublicTrade;
using exchanges::types::TimeFrame;
using exchanges::types::TimeUnit;
using exchanges::types::UtcTime;
using util::Decimal;
using util::Int128;
using util::UInt128;

std::optional<std::int64_t> period_seconds(TimeFrame frame) {
    std::int64_t unit = 0;
    switch (frame.unit) {
        case TimeUnit::Second: unit = 1; break;
        case TimeUnit::Minute: unit = 60; break;
        case TimeUnit::Hour: unit = 3'600; break;
        case TimeUnit::Day: unit = 86'400; break;
        default: return std::nullopt;
    }
    if (frame.interval == 0) return std::nullopt;
    return unit * static_cast<std::int64_t>(frame.interval);
}

// round(price ÷ step) × step, half away from zero, on integer mantissas at a
// common scale: exact and far cheaper than a decimal division per trade.
std::optional<Decimal> snap_on_mantissas(const Decimal& price, const Decimal& step) {
    namespace dd = util::decimal_detail;
    UInt128 p = price.unsigned_mantissa();
    UInt128 s = step.unsigned_mantissa();
    const std::uint32_t ps = price.scale();
    const std::uint32_t ss = step.scale();
    if (ps < ss) {
        if (p > dd::kUpscaleLimit[ss - ps]) return std::nullopt;
        p *= dd::kPow10[ss - ps];
    } else if (ss < ps) {
        if (s > dd::kUpscaleLimit[ps - ss]) return std::nullopt;
        s *= dd::kPow10[ps - ss];
    }
    UInt128 q = p / s;
    const UInt128 r = p % s;
    if (r >= s - r) ++q;
    const UInt128 step_mantissa = step.unsigned_mantissa();
    if (q != 0 && step_mantissa > ~UInt128{0} / q) return std::nullopt;
    const UInt128 key = q * step_mantissa;
    if (key >= dd::kMantissaEnd) return std::nullopt;
    const auto signed_key = static_cast<Int128>(key);
    return Decimal::from_scaled(price.is_sign_negative() ? -signed_key : signed_key, ss);
}

Decimal trade_volume(const PublicTrade& trade, bool values_in_quote) {
    return values_in_quote ? trade.qty * trade.price : trade.qty;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
    return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Where a trade was counted.
struct Placed {
    ClusterBar* bar = nullptr;
    // Valid until the bar's next new cell.
    const ClusterCell* cell = nullptr;
    Decimal key;
    Decimal volume;
};

// Steps 1 to 4 of placing a trade: the cell it counts in, without the summary.
Placed add_trade(ClusterBarQueue& bars, const ClusterBarSettings& settings, const PublicTrade& trade) {
    const auto start = cluster_bar_start(trade.time, settings.time_frame);
    if (!start) return {};
    Placed placed{nullptr, nullptr, cluster_price_key(trade.price, settings.tick_size, settings.tick_step),
                  trade_volume(trade, settings.values_in_quote)};
    auto& bar = find_or_create_cluster_bar(bars, *start);
    auto& cell = bar.cell_at(placed.key);
    if (trade.is_buyer_maker) {
        cell.bid += placed.volume;
    } else {
        cell.ask += placed.volume;
    }
    cell.trades = saturating_add(cell.trades, 1);
    placed.bar = &bar;
    placed.cell = &cell;
    return placed;
}

// The summary after `volume` was added to the cell at `key` of a bar whose
// summary was current: with volumes that only grow, every figure follows from
// that one cell, and the result equals a full pass (the lowest price still
// wins a tie for the point of control). A negative volume can lower a
// maximum, so it takes the full pass.
void update_summary_after_add(ClusterBar& bar, const ClusterCell& cell, const Decimal& key, const Decimal& volume,
                              bool is_bid) {
    if (volume.is_sign_negative()) {
        recompute_cluster_bar_summary(bar);
        return;
    }
    if (is_bid) {
        bar.bid_volume += volume;
        bar.max_bid = std::max(bar.max_bid, cell.bid);
    } else {
        bar.ask_volume += volume;
        bar.max_ask = std::max(bar.max_ask, cell.ask);
    }
    bar.volume = bar.bid_volume + bar.ask_volume;
    bar.delta = bar.ask_volume - bar.bid_volume;
    const Decimal total = cell.bid + cell.ask;
    if (total > bar.max_volume || (total == bar.max_volume && bar.poc && key < *bar.poc)) {
        bar.max_volume = total;
        bar.poc = key;
    }
}

bool add_server_cell(ClusterBarQueue& bars, const ClusterBarSettings& settings, const ServerCell& server) {
    const auto start = cluster_bar_start(server.time, settings.time_frame);
    if (!start) return false;
    const Decimal key = cluster_price_key(server.price, settings.tick_size, settings.tick_step);
    auto& cell = find_or_create_cluster_bar(bars, *start).cell_at(key);
    cell.bid += settings.values_in_quote ? server.bid * server.price : server.bid;
    cell.ask += settings.values_in_quote ? server.ask * server.price : server.ask;
    cell.trades = saturating_add(cell.trades, server.trades);
    return true;
}

bool price_below(const PricedCell& cell, const Decimal& price) { return cell.price < price; }

}  // namespace

ClusterCell& ClusterBar::cell_at(const Decimal& price) {
    auto it = std::lower_bound(cells.begin(), cells.end(), price, price_below);
    if (it == cells.end() || it->price != price) it = cells.insert(it, PricedCell{price, {}});
    return it->cell;
}

const ClusterCell* ClusterBar::find_cell(const Decimal& price) const {
    const auto it = std::lower_bound(cells.begin(), cells.end(), price, price_below);
    return it != cells.end() && it->price == price ? &it->cell : nullptr;
}

void recompute_cluster_bar_summary(ClusterBar& bar) {
    Decimal bid_volume;
    Decimal ask_volume;
    Decimal max_bid;
    Decimal max_ask;
    Decimal max_volume;
    std::optional<Decimal> poc;
    for (const auto& [price, cell] : bar.cells) {
        bid_volume += cell.bid;
        ask_volume += cell.ask;
        max_bid = std::max(max_bid, cell.bid);
        max_ask = std::max(max_ask, cell.ask);
        const Decimal total = cell.bid + cell.ask;
        if (total > max_volume) {
            max_volume = total;
            poc = price;
        }
    }
    bar.poc = poc;
    bar.bid_volume = bid_volume;
    bar.ask_volume = ask_volume;
    bar.volume = bid_volume + ask_volume;
    bar.delta = ask_volume - bid_volume;
    bar.max_bid = max_bid;
    bar.max_ask = max_ask;
    bar.max_volume = max_volume;
}

void ClusterBarQueue::set_limit(std::uint64_t limit) {
    limit_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(limit, 1, max_cluster_history_bars));
    while (bars_.size() > limit_) bars_.pop_front();
}

ClusterBar& ClusterBarQueue::append(UtcTime start) {
    std::vector<PricedCell> storage;
    if (bars_.size() >= limit_) {
        storage = std::move(bars_.front().cells);
        storage.clear();
        bars_.pop_front();
    }
    auto& bar = bars_.emplace_back();
    bar.cells = std::move(storage);
    bar.start = start;
    return bar;
}

std::optional<UtcTime> cluster_bar_start(UtcTime time, TimeFrame frame) {
    const auto period = period_seconds(frame);
    if (!period) return std::nullopt;
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    std::int64_t rem = seconds % *period;
    if (rem < 0) rem += *period;
    const std::int64_t start = seconds - rem;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    if (start > limit || start < -limit) return std::nullopt;
    return UtcTime{std::chrono::seconds{start}};
}

Decimal cluster_price_key(const Decimal& price, const Decimal& tick_size, std::uint64_t tick_step) {
    if (tick_step == 0) return {};
    auto product = tick_size.abs().checked_mul(Decimal(tick_step));
    if (!product || product->is_zero()) return {};
    // Trailing zeros of the product would only push the common scale up.
    const Decimal step = product->normalize();
    if (auto key = snap_on_mantissas(price, step)) return *key;
    // Mantissas beyond 128 bits at a common scale: the exact remainder still
    // places the price, even where the quotient itself would not fit.
    auto remainder = price.checked_rem(step);
    if (!remainder) return {};
    const Decimal rem = remainder->normalize();
    const Decimal down = price - rem;
    if (rem.abs() + rem.abs() < step) return down;
    return price.is_sign_negative() ? down - step : down + step;
}

ClusterBar& find_or_create_cluster_bar(ClusterBarQueue& bars, UtcTime start) {
    if (bars.empty() || start > bars.back().start) return bars.append(start);
    auto& newest = bars.back();
    if (start == newest.start) return newest;
    for (std::size_t i = bars.size(); i-- > 0;) {
        if (bars[i].start == start) return bars[i];
    }
    return newest;
}

bool add_trade_to_cluster_bars(ClusterRing& ring, const PublicTrade& trade) {
    const auto placed = add_trade(ring.bars, ring.bar_settings(), trade);
    if (placed.bar == nullptr) return false;
    update_summary_after_add(*placed.bar, *placed.cell, placed.key, placed.volume, trade.is_buyer_maker);
    return true;
}

BuiltClusterBars build_cluster_bars(const ClusterBarSettings& settings, std::span<const ServerCell> server_cells,
                                    std::span<const PublicTrade> trades, std::uint64_t limit) {
    BuiltClusterBars built{ClusterBarQueue(limit), false};
    auto cell = server_cells.begin();
    auto trade = trades.begin();
    while (cell != server_cells.end() || trade != trades.end()) {
        const bool cell_first = trade == trades.end() || (cell != server_cells.end() && cell->time <= trade->time);
        if (cell_first) {
            built.landed = add_server_cell(built.bars, settings, *cell++) || built.landed;
        } else {
            built.landed = add_trade(built.bars, settings, *trade++).bar != nullptr || built.landed;
        }
    }
    for (auto& bar : built.bars) recompute_cluster_bar_summary(bar);
    return built;
}

void sort_trades_by_time(std::vector<PublicTrade>& trades) {
    const auto time_before = [](const PublicTrade& a, const PublicTrade& b) { return a.time < b.time; };
    // Batches and tapes mostly arrive in order already.
    if (!std::is_sorted(trades.begin(), trades.end(), time_before)) {
        std::stable_sort(trades.begin(), trades.end(), time_before);
    }
}

void reset_cluster_ring(ClusterRing& ring) {
    ++ring.generation;
    ring.capture.reset();
    auto& tape = ring.tape.make_contiguous();
    sort_trades_by_time(tape);
    auto built = build_cluster_bars(ring.bar_settings(), server_cells_of(ring.server_cells), tape, ring.history_bars);
    ring.bars = std::move(built.bars);
    ring.bars_ready = built.landed;
    ring.view_stale = true;
}

// The update below takes each of these settings; one added to the settings
// must be taken there too.
static_assert(util::fields::names<ClusterRingSettings>() ==
                  std::array<std::string_view, 7>{"time_frame", "tick_step", "history_bars", "imbalance_threshold",
                                                  "imbalance_min_volume", "stacked_min_length", "values_in_quote"},
              "update_cluster_ring_settings takes these settings");

void update_cluster_ring_settings(ClusterRing& ring, const ClusterRingSettings& settings) {
    const std::uint64_t tick_step = std::clamp<std::uint64_t>(settings.tick_step, 1, max_cluster_tick_step);
    const std::uint64_t history_bars = std::clamp<std::uint64_t>(settings.history_bars, 1, max_cluster_history_bars);
    bool stale = false;

    const bool placement_changed = tick_step != ring.tick_step || settings.time_frame != ring.time_frame ||
                                   settings.values_in_quote != ring.values_in_quote;
    if (history_bars != ring.history_bars) {
        ring.history_bars = history_bars;
        ring.bars.set_limit(history_bars);
        stale = true;
    }
    if (settings.imbalance_threshold > Decimal{} && settings.imbalance_threshold != ring.imbalance_threshold) {
        ring.imbalance_threshold = settings.imbalance_threshold;
        stale = true;
    }
    if (settings.imbalance_min_volume != ring.imbalance_min_volume ||
        settings.stacked_min_length != ring.stacked_min_length) {
        ring.imbalance_min_volume = settings.imbalance_min_volume;
        ring.stacked_min_length = settings.stacked_min_length;
        stale = true;
    }
    if (placement_changed) {
        ring.tick_step = tick_step;
        ring.time_frame = settings.time_frame;
        ring.values_in_quote = settings.values_in_quote;
        reset_cluster_ring(ring);
    }
    if (stale) ring.view_stale = true;
}

}  // namespace quelt_core::cluster
