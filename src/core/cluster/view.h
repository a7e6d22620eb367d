// src/core/cluster/view.h
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::cluster {

struct ClusterRing;

// One price row of a column as the panes draw it.
struct ClusterViewCell {
    util::Decimal price;
    util::Decimal bid;
    util::Decimal ask;
    std::uint32_t trades = 0;
    // The row's sells outweigh the buys one row above.
    bool sell_imbalance = false;
    // The row's buys outweigh the sells one row below.
    bool buy_imbalance = false;

    friend bool operator==(const ClusterViewCell&, const ClusterViewCell&) = default;
};
BOOST_DESCRIBE_STRUCT(ClusterViewCell, (), (price, bid, ask, trades, sell_imbalance, buy_imbalance))

// A run of neighbouring rows with the same imbalance.
struct StackedImbalance {
    // Price of the run's first (highest) row.
    util::Decimal high;
    // Price of its last (lowest) row.
    util::Decimal low;
    std::uint64_t length = 0;
    bool is_buy = false;

    friend bool operator==(const StackedImbalance&, const StackedImbalance&) = default;
};

// One bar of the view.
struct ClusterColumn {
    // Highest price first.
    std::vector<ClusterViewCell> cells;
    // Sell runs first, then buy runs, each from the top down.
    std::vector<StackedImbalance> stacked;
    util::Decimal cumulative_delta;
    std::optional<util::Decimal> poc;
    util::Decimal bid_volume;
    util::Decimal ask_volume;
    util::Decimal volume;
    util::Decimal delta;
    util::Decimal max_bid;
    util::Decimal max_ask;
    util::Decimal max_volume;
    exchanges::types::UtcTime start{};
};
BOOST_DESCRIBE_STRUCT(ClusterColumn, (),
                      (cells, stacked, cumulative_delta, poc, bid_volume, ask_volume, volume, delta, max_bid, max_ask,
                       max_volume, start))

// The footprint the panes draw, a value they keep after the book's lock is
// released.
struct ClusterView {
    exchanges::types::SymbolInfo symbol_info;
    // Oldest bar first.
    std::vector<ClusterColumn> columns;
    exchanges::types::TimeFrame time_frame;
    std::uint64_t tick_step = 1;
    // Never below 0 and never above 0 respectively.
    util::Decimal max_cumulative_delta;
    util::Decimal min_cumulative_delta;
};
BOOST_DESCRIBE_STRUCT(ClusterView, (),
                      (symbol_info, columns, time_frame, tick_step, max_cumulative_delta, min_cumulative_delta))

// A new view of the ring's bars, only when its view is stale; clears the
// stale mark. Call with the book's slot locked. (The live book's own
// overload is declared with its ring, in core/order_book/tape.h.)
[[nodiscard]] std::optional<ClusterView> build_cluster_view(ClusterRing& ring);

}  // namespace quelt_core::cluster
