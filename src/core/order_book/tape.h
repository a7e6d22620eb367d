// src/core/order_book/tape.h
#pragma once

namespace quelt_core::order_book {

// One time-grouped entry of a book's trade window.
struct TradeWindowEntry {};

// One print of the order-book pane's prints column.
struct TradePrint {};

// The optional cluster part of a live book: the trade tape, a restore in
// flight and the cluster bars.
struct ClusterRing {};

}  // namespace quelt_core::order_book
