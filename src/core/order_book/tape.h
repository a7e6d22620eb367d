// src/core/order_book/tape.h
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/cluster/bars.h"
#include "core/cluster/ring.h"
#include "core/cluster/view.h"
#include "core/exchanges/types/public_trade.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/time_frame.h"
#include "core/order_book/trade_window.h"
#include "core/util/decimal.h"

namespace boost::json {
class value;
}  // namespace boost::json

namespace quelt_core::codec {
struct JsonNode;
}  // namespace quelt_core::codec

namespace quelt_core::order_book {

struct LiveOrderBook;
class OrderBookSlot;

// The tape and the ring live with the cluster bars they feed; the book
// knows them by these names.
using cluster::ClusterRing;
using cluster::TradeTape;

// A ring for the instrument with the pane's cluster settings (clamped as
// the panes clamp them) and the instrument's price step as tick size.
[[nodiscard]] ClusterRing make_cluster_ring(const exchanges::types::SymbolInfo& symbol_info,
                                            const cluster::ClusterRingSettings& settings);

// What a restore start hands to the background job.
struct ClusterRestoreRequest {
    // The tape, oldest first.
    std::vector<exchanges::types::PublicTrade> trades;
    cluster::ServerCells server_cells;
    exchanges::types::TimeFrame time_frame;
    util::Decimal tick_size;
    std::uint64_t tick_step = 1;
    bool values_in_quote = false;
    std::uint64_t history_bars = 1;
    std::uint64_t generation = 0;
};
BOOST_DESCRIBE_STRUCT(ClusterRestoreRequest, (),
                      (trades, server_cells, time_frame, tick_size, tick_step, values_in_quote, history_bars,
                       generation))

// What the background job hands back.
struct ClusterRestoreResult {
    cluster::ClusterBarQueue bars;
    bool landed = false;
    // The request's trades, sorted by time.
    std::vector<exchanges::types::PublicTrade> trades;
    std::uint64_t generation = 0;
};
BOOST_DESCRIBE_STRUCT(ClusterRestoreResult, (), (bars, landed, trades, generation))

// The restore job itself: sorts the trades by time and builds the bars from
// the server cells and the trades. Runs without any lock.
[[nodiscard]] ClusterRestoreResult run_cluster_restore(ClusterRestoreRequest request);

// Files one live trade into the tape, the capture of a restore in flight and
// the bars; `bars_ready` and `view_stale` are raised when it lands in a bar.
void push_trade_into_tape(ClusterRing& ring, const exchanges::types::PublicTrade& trade);
// The same for a book; a book without a ring keeps no tape.
void push_trade_into_tape(LiveOrderBook& book, const exchanges::types::PublicTrade& trade);

// Seeds a book from a batch in ascending time order (a cache, a recent-trades
// answer or a first trade frame): merges it into the tape when the book has a
// ring, and replays into the trade window every trade of the last 15 minutes
// before `now` and at least the last 30. Raises `prints_changed` and
// `changed`. The restore request to run comes back when there is a ring.
[[nodiscard]] std::optional<ClusterRestoreRequest> collect_recent_tape_trades(
    LiveOrderBook& book, std::vector<exchanges::types::PublicTrade> trades, exchanges::types::UtcTime now);
// As above at the current UTC time.
[[nodiscard]] std::optional<ClusterRestoreRequest> collect_recent_tape_trades(
    LiveOrderBook& book, std::vector<exchanges::types::PublicTrade> trades);

// The tape half of seeding: the batch replaces the tape trades and server
// cells of its time range, both ends included, and a restore starts. None
// for an empty batch, which changes nothing.
[[nodiscard]] std::optional<ClusterRestoreRequest> merge_trades_into_tape(
    ClusterRing& ring, std::span<const exchanges::types::PublicTrade> trades);

// Starts a restore: a new generation, an empty capture, and the tape copied out.
[[nodiscard]] ClusterRestoreRequest begin_cluster_restore(ClusterRing& ring);

// Installs a finished restore unless it is stale (another generation, or the
// capture was dropped): its bars and sorted trades replace the ring's, then
// the trades captured meanwhile are replayed into both.
void install_cluster_restore(ClusterRing& ring, ClusterRestoreResult result);

// A decimal from a venue's JSON value that may be a string or a number. An
// integer is taken exactly, whatever its size; a floating-point number goes
// through its shortest round-trip text, so 0.1 is 0.1. Anything else, or a
// text that is not a decimal, gives none.
[[nodiscard]] std::optional<util::Decimal> decimal_from_json_value(const boost::json::value& value);
// The same for a node of the codec's document, which keeps a number's text:
// every number, integer or not, is read from its digits and never rounded.
[[nodiscard]] std::optional<util::Decimal> decimal_from_json_value(const codec::JsonNode& node);

// The trades of one Lighter trades frame, sorted by time. An element without
// a usable price, size or millisecond timestamp is logged and skipped; a
// timestamp beyond the representable range becomes `now`.
[[nodiscard]] std::vector<exchanges::types::PublicTrade> read_lighter_trade_frame(
    const boost::json::value& frame, exchanges::types::UtcTime now);

// Files one Lighter trades frame into the book behind `slot`, only while the
// slot is live, raising `changed` and waking the interface with the slot
// still locked. Later frames pass each trade through the trade alerts; the
// first (snapshot) frame seeds the book and installs its cluster restore at
// once, without a background job.
void apply_lighter_trade_frame(OrderBookSlot& slot, const std::shared_ptr<std::atomic<bool>>& changed,
                               const boost::json::value& frame, bool is_snapshot, exchanges::types::UtcTime now);

}  // namespace quelt_core::order_book

namespace quelt_core::cluster {

// The view of the book's ring, only when the book has a ring whose view is
// stale; clears the stale mark. Call with the book's slot locked.
[[nodiscard]] std::optional<ClusterView> build_cluster_view(order_book::LiveOrderBook& book);

}  // namespace quelt_core::cluster
