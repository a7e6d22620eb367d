// src/core/order_book/derived_state.h
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/exchanges/types/time_frame.h"
#include "core/order_book/book_side.h"
#include "core/order_book/live_order_book.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

// What follows every change of a book's levels or of its user-order overlay,
// with the slot locked and before the change is published: expired pending
// entries go, spread-jump and large-volume alerts are queued, the trailing
// stops' extremes follow the middle price, and the book is marked changed.
// `now` decides which pending entries have expired; the form without it
// reads the real clock (only when there are pending entries).
void refresh_order_book_derived_state(LiveOrderBook& book, exchanges::types::UtcTime now);
void refresh_order_book_derived_state(LiveOrderBook& book);

// After a snapshot or an update: the ladder's centre starts at the grouped
// middle, and moves back to it when the middle comes within
// `auto_center_threshold` rows of either edge of the visible rows.
void auto_centre_ladder(LiveOrderBook& book);

// Both ends included.
struct PriceRange {
    util::Decimal low;
    util::Decimal high;
};

// One side's large levels by a walk over the whole side: the levels in
// `range` (every level without one) whose volume (quantity, or quantity ×
// price when `in_quote`) reaches `threshold` become the new `seen` (ticks of
// `grid` in the side's stored order); the result is how many of them the old
// `seen` lacked. The refresh reaches the same result from the levels a
// change touched.
[[nodiscard]] std::size_t count_new_large_levels(const std::optional<PriceRange>& range, bool in_quote,
                                                 const BookSide& side, const PriceGrid& grid,
                                                 std::vector<PriceTicks>& seen, const util::Decimal& threshold);

}  // namespace quelt_core::order_book
