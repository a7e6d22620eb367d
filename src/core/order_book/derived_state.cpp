// src/core/order_book/derived_state.cpp
#include "core/order_book/derived_state.h"

namespace quelt_core::order_book {

void refresh_order_book_derived_state(LiveOrderBook& book) { book.changed = true; }

void auto_centre_ladder(LiveOrderBook& /*book*/) {}

}  // namespace quelt_core::order_book
