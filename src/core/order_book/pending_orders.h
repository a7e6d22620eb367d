// src/core/order_book/pending_orders.h
#pragma once

namespace quelt_core::order_book {

// An order or cancel sent to a venue and not yet confirmed; the order
// lifecycle gives it its fields and operations.
struct PendingOrder {};

// The round trip of the last order request, shown by the pane; a new book
// starts idle.
struct OrderPing {};

}  // namespace quelt_core::order_book
