// src/core/order_book/prints.h
#pragma once

namespace quelt_core::order_book {

// One print of the order-book pane's prints column.
struct TradePrint {};

}  // namespace quelt_core::order_book
