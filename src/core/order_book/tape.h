// src/core/order_book/tape.h
#pragma once

#include "core/order_book/trade_window.h"

namespace quelt_core::order_book {

// The optional cluster part of a live book: the trade tape, a restore in
// flight and the cluster bars.
struct ClusterRing {};

}  // namespace quelt_core::order_book
