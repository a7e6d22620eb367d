// src/core/order_book/sequence.h
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "core/codec/depth_frame.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/order_book_error.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

// One price level as a venue sends it; a quantity of zero removes the level.
struct BookLevel {
    util::Decimal price;
    util::Decimal qty;
};

// How a venue numbers its order-book messages.
namespace update_sequence {
// No ids: full-book messages, and streams that check their order themselves.
struct Unsequenced {
    bool operator==(const Unsequenced&) const = default;
};
// One running id per message.
struct Single {
    std::uint64_t id = 0;
    bool operator==(const Single&) const = default;
};
// The first and the last id the message covers.
struct Range {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const Range&) const = default;
};
// The ids covered and the last id of the previous message; `first` is
// carried but never compared.
struct Chained {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t prev_last = 0;
    bool operator==(const Chained&) const = default;
};
}  // namespace update_sequence

using UpdateSequence = std::variant<update_sequence::Unsequenced, update_sequence::Single, update_sequence::Range,
                                    update_sequence::Chained>;

// `id` of Single, `last` of Range and Chained, none for Unsequenced.
[[nodiscard]] std::optional<std::uint64_t> message_id(const UpdateSequence& sequence) noexcept;

// One decoded venue message, levels in the order received.
struct OrderBookUpdate {
    UpdateSequence sequence;
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
    bool is_snapshot = false;
};

// The operations below run with the slot locked and leave raising the
// market's change flag to the caller. A level error leaves the book marked
// `GapDetected`, so the stream fetches a new snapshot instead of trusting a
// half-applied message.

// A full book. Levels the book already holds from updates newer than the
// snapshot are replayed over it; a snapshot older than them marks a gap.
[[nodiscard]] std::expected<void, OrderBookError> apply_order_book_snapshot(LiveOrderBook& book,
                                                                            const OrderBookUpdate& update);

// A change under the venue's id rules: outdated messages are skipped, a gap
// on a synced book is logged and marked, and applied all the same.
[[nodiscard]] std::expected<void, OrderBookError> apply_order_book_update(LiveOrderBook& book,
                                                                          const OrderBookUpdate& update);

// The ids of a frame read by the depth fast path: the last id of the message
// before makes it chained, a first and last id a range, one id a single.
[[nodiscard]] UpdateSequence sequence_of(const codec::DepthFrame& frame) noexcept;

// A depth frame read straight onto the grid, under the rules of
// `apply_order_book_update`; the book ends as the same frame read through
// the venue's record would leave it.
[[nodiscard]] std::expected<void, OrderBookError> apply_depth_frame(LiveOrderBook& book,
                                                                    const codec::DepthFrame& frame);

// One level with its grouped row, best price and uncrossing.
[[nodiscard]] std::expected<void, OrderBookError> apply_bid_level(LiveOrderBook& book, const BookLevel& level,
                                                                  std::optional<std::uint64_t> update_id);
[[nodiscard]] std::expected<void, OrderBookError> apply_ask_level(LiveOrderBook& book, const BookLevel& level,
                                                                  std::optional<std::uint64_t> update_id);

// The grouped rows and their best prices again from the raw levels, for a
// changed `tick_step`: bids round down to their row, asks up.
void regroup_order_book(LiveOrderBook& book);

}  // namespace quelt_core::order_book
