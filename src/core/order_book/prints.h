// src/core/order_book/prints.h
#pragma once

#include <cstdint>
#include <string>

#include "core/util/decimal.h"

namespace quelt_core::order_book {

struct LiveOrderBook;

// One print of the order-book pane's prints column: a trade-window entry
// placed on the book's price grid.
struct TradePrint {
    // The volume in compact form ("1.5K").
    std::string label;
    // The entry's highest price snapped to the grid.
    util::Decimal price;
    util::Decimal volume;
    // Grid rows the entry's price range spans, at least 1.
    std::uint64_t rows = 1;
    bool keep_gap = false;
    bool show_label = false;
    // True: the aggressors sold.
    bool is_buyer_maker = false;

    friend bool operator==(const TradePrint&, const TradePrint&) = default;
};

// `value` rounded half away from zero to a multiple of `step`; `value`
// itself when `step` is not positive.
[[nodiscard]] util::Decimal snap_to_step(const util::Decimal& value, const util::Decimal& step) noexcept;

// A volume in at most a handful of characters: K, M and B from 1,000 on,
// one decimal below ten of a unit and none above; below 1,000 `decimals`
// places. Rounding is half away from zero and the text is never padded.
[[nodiscard]] std::string format_compact_volume(const util::Decimal& value, std::uint32_t decimals);

// Rebuilds the book's `prints` (a new shared list, newest first) and
// `print_positions` from its trade window. Call with the slot locked.
void rebuild_trade_prints(LiveOrderBook& book);

}  // namespace quelt_core::order_book
