// src/core/order_book/aggregation.cpp
#include "core/order_book/aggregation.h"

#include "core/order_book/live_order_book.h"
#include "core/order_book/pending_orders.h"
#include "core/order_book/prints.h"

namespace quelt_core::order_book {

std::optional<LadderSnapshot> aggregate_trade_tape(LiveOrderBook& book, exchanges::types::UtcTime now) {
    if (!book.changed) return std::nullopt;
    if (book.prints_changed) {
        book.prints_changed = false;
        rebuild_trade_prints(book);
    }
    prune_expired_pending_orders(book.pending_orders, now);
    book.changed = false;
    return build_ladder_snapshot(book, now);
}

std::optional<LadderSnapshot> aggregate_trade_tape(LiveOrderBook& book, const util::Clock& clock) {
    if (!book.changed) return std::nullopt;
    return aggregate_trade_tape(book, utc_now(clock));
}

}  // namespace quelt_core::order_book
