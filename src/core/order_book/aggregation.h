// src/core/order_book/aggregation.h
#pragma once

#include <optional>

#include "core/exchanges/types/time_frame.h"
#include "core/order_book/ladder.h"
#include "core/util/clock.h"

namespace quelt_core::order_book {

struct LiveOrderBook;

// The book's share of a pane refresh, with the slot locked: rebuilds the
// prints after new trades, drops expired pending entries and hands back the
// ladder. None, and nothing done, while the book is unchanged since the last
// call, so an idle book costs one flag test.
[[nodiscard]] std::optional<LadderSnapshot> aggregate_trade_tape(LiveOrderBook& book, exchanges::types::UtcTime now);
[[nodiscard]] std::optional<LadderSnapshot> aggregate_trade_tape(LiveOrderBook& book,
                                                                 const util::Clock& clock = util::real_clock());

}  // namespace quelt_core::order_book
