// src/core/cluster/bars.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/public_trade.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::cluster {

struct ClusterRing;

// The traded volume of one price row of one bar, split by aggressor.
struct ClusterCell {
    // Volume of trades whose aggressor sold (`is_buyer_maker`).
    util::Decimal bid;
    // Volume of trades whose aggressor bought.
    util::Decimal ask;
    std::uint32_t trades = 0;

    friend bool operator==(const ClusterCell&, const ClusterCell&) = default;
};
BOOST_DESCRIBE_STRUCT(ClusterCell, (), (bid, ask, trades))

// A cell under its row's price key.
struct PricedCell {
    util::Decimal price;
    ClusterCell cell;

    friend bool operator==(const PricedCell&, const PricedCell&) = default;
};

// One period of the ring's time frame. The cells are an ordered map kept
// flat: unique price keys in ascending order, so a live trade finds its row
// by binary search and the summary pass walks contiguous memory.
struct ClusterBar {
    std::vector<PricedCell> cells;
    // The summary, recomputed from the cells after every change.
    std::optional<util::Decimal> poc;
    util::Decimal bid_volume;
    util::Decimal ask_volume;
    util::Decimal volume;
    util::Decimal delta;
    util::Decimal max_bid;
    util::Decimal max_ask;
    util::Decimal max_volume;
    // Start of the period; its nanoseconds are always 0.
    exchanges::types::UtcTime start{};

    // The cell at `price`, a new all-zero one when the bar has none.
    ClusterCell& cell_at(const util::Decimal& price);
    // The cell at `price`, or null.
    [[nodiscard]] const ClusterCell* find_cell(const util::Decimal& price) const;
};
BOOST_DESCRIBE_STRUCT(ClusterBar, (),
                      (cells, poc, bid_volume, ask_volume, volume, delta, max_bid, max_ask, max_volume, start))

// Recomputes `poc` to `max_volume` from the cells; among equal totals the
// lowest price is the point of control.
void recompute_cluster_bar_summary(ClusterBar& bar);

// Bounds of the ring's settings.
inline constexpr std::uint64_t max_cluster_history_bars = 1000;
inline constexpr std::uint64_t max_cluster_tick_step = 1'000'000'000;

// Bars oldest first under a limit: appending to a full queue drops the
// oldest bar first. The limit is always 1 to 1,000.
class ClusterBarQueue {
public:
    explicit ClusterBarQueue(std::uint64_t limit = 1) { set_limit(limit); }

    [[nodiscard]] std::size_t limit() const noexcept { return limit_; }
    // Clamps to 1 … 1,000 and drops the oldest bars beyond the new limit.
    void set_limit(std::uint64_t limit);

    // Appends an empty bar, dropping the oldest first when full. The dropped
    // bar's cell storage is reused, so a steady stream of periods does not
    // allocate cells anew.
    ClusterBar& append(exchanges::types::UtcTime start);

    [[nodiscard]] std::size_t size() const noexcept { return bars_.size(); }
    [[nodiscard]] bool empty() const noexcept { return bars_.empty(); }
    [[nodiscard]] const ClusterBar& operator[](std::size_t i) const { return bars_[i]; }
    [[nodiscard]] ClusterBar& operator[](std::size_t i) { return bars_[i]; }
    [[nodiscard]] auto begin() const { return bars_.begin(); }
    [[nodiscard]] auto end() const { return bars_.end(); }
    [[nodiscard]] auto begin() { return bars_.begin(); }
    [[nodiscard]] auto end() { return bars_.end(); }
    [[nodiscard]] ClusterBar& back() { return bars_.back(); }
    [[nodiscard]] const ClusterBar& back() const { return bars_.back(); }

private:
    std::deque<ClusterBar> bars_;
    std::size_t limit_ = 1;
};

// A footprint cell as the cluster-history server delivers it.
struct ServerCell {
    exchanges::types::UtcTime time{};
    util::Decimal price;
    util::Decimal bid;
    util::Decimal ask;
    std::uint32_t trades = 0;

    friend bool operator==(const ServerCell&, const ServerCell&) = default;
};

// Shared read-only: a restore job reads the list without the book's lock, so
// the ring replaces the list instead of editing it. Null reads as empty.
using ServerCells = std::shared_ptr<const std::vector<ServerCell>>;

[[nodiscard]] inline std::span<const ServerCell> server_cells_of(const ServerCells& cells) {
    return cells ? std::span<const ServerCell>(*cells) : std::span<const ServerCell>();
}

// What placing a trade or a cell into bars needs.
struct ClusterBarSettings {
    exchanges::types::TimeFrame time_frame;
    util::Decimal tick_size;
    std::uint64_t tick_step = 1;
    bool values_in_quote = false;
};
BOOST_DESCRIBE_STRUCT(ClusterBarSettings, (), (time_frame, tick_size, tick_step, values_in_quote))

// The start of the bar that holds `time`: whole seconds rounded down to a
// multiple of the period. None for Week, Month, Year, a zero interval or a
// start outside the representable range.
[[nodiscard]] std::optional<exchanges::types::UtcTime> cluster_bar_start(exchanges::types::UtcTime time,
                                                                         exchanges::types::TimeFrame frame);

// The row key of `price`: round(price ÷ step) × step, half away from zero,
// with step = `tick_step` × `tick_size`; 0 when the step is 0.
[[nodiscard]] util::Decimal cluster_price_key(const util::Decimal& price, const util::Decimal& tick_size,
                                              std::uint64_t tick_step);

// The bar to add to: a new newest bar for a later start, the bar of that
// exact start, or the newest bar for a late start whose bar is gone.
ClusterBar& find_or_create_cluster_bar(ClusterBarQueue& bars, exchanges::types::UtcTime start);

// The live path: adds one trade to the ring's bars and recomputes that bar's
// summary. True when the trade landed in a bar. Leaves the ring's flags alone.
bool add_trade_to_cluster_bars(ClusterRing& ring, const exchanges::types::PublicTrade& trade);

struct BuiltClusterBars {
    ClusterBarQueue bars;
    // Whether any trade or cell landed in a bar.
    bool landed = false;
};
BOOST_DESCRIBE_STRUCT(BuiltClusterBars, (), (bars, landed))

// Bars from history: server cells and trades, each in ascending time order,
// merged by time (a cell before a trade of the same time). Runs without the
// book's lock on the caller's own copies.
[[nodiscard]] BuiltClusterBars build_cluster_bars(const ClusterBarSettings& settings,
                                                  std::span<const ServerCell> server_cells,
                                                  std::span<const exchanges::types::PublicTrade> trades,
                                                  std::uint64_t limit);

// Trades of equal time keep their order: the venue delivered them so.
void sort_trades_by_time(std::vector<exchanges::types::PublicTrade>& trades);

// Rebuilds the ring's bars from its tape (sorted by time on the way) after a
// change of the settings that place trades; a restore in flight is abandoned.
void reset_cluster_ring(ClusterRing& ring);

// The ring's settings as the panes edit them.
struct ClusterRingSettings {
    exchanges::types::TimeFrame time_frame;
    std::uint64_t tick_step = 1;
    std::uint64_t history_bars = 1;
    util::Decimal imbalance_threshold;
    util::Decimal imbalance_min_volume;
    std::uint64_t stacked_min_length = 0;
    bool values_in_quote = false;
};
BOOST_DESCRIBE_STRUCT(ClusterRingSettings, (),
                      (time_frame, tick_step, history_bars, imbalance_threshold, imbalance_min_volume,
                       stacked_min_length, values_in_quote))

// Takes the pane's settings into the ring: `tick_step` clamped to 1 … 10^9,
// `history_bars` to 1 … 1,000; a threshold only when above 0. A changed time
// frame, tick step or value currency rebuilds the bars from the tape; a
// changed bar count trims the queue. Any change marks the view stale.
void update_cluster_ring_settings(ClusterRing& ring, const ClusterRingSettings& settings);

}  // namespace quelt_core::cluster
