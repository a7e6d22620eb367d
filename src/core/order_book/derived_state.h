// src/core/order_book/derived_state.h
#pragma once

#include "core/order_book/live_order_book.h"

namespace quelt_core::order_book {

// What every change of the levels is followed by, in this order. The
// figures derived from the levels (alerts, spread, trailing extremes) and the
// ladder's centring grow here; for now the step only marks the book for the
// pane's next read.
void refresh_order_book_derived_state(LiveOrderBook& book);
void auto_centre_ladder(LiveOrderBook& book);

}  // namespace quelt_core::order_book
