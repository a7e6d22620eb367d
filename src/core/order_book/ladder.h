// src/core/order_book/ladder.h
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/time_frame.h"
#include "core/order_book/book_side.h"
#include "core/order_book/order_book_config.h"
#include "core/order_book/prints.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

struct LiveOrderBook;

// What a ladder row shows. The numbers are read by the pane.
enum class LadderRowKind : std::uint8_t { Bid = 0, Ask = 1, BestBid = 2, BestAsk = 3, Empty = 4 };

// Where a row lies against the open position. The numbers are read by the pane.
enum class PnlZone : std::uint8_t { Profit = 0, Loss = 1, None = 2 };

// One price row of the ladder.
struct LadderRow {
    // The user's open orders shown at this price.
    std::vector<exchanges::types::AccountOrder> orders;
    util::Decimal price;
    // The grouped level's total quantity; 0 on an empty row.
    util::Decimal qty;
    // Price × quantity summed over the raw levels of the row.
    util::Decimal notional;
    // One past the position of the row price's oldest print; 0 without a print.
    std::uint64_t print_position = 0;
    // Volume from the best price of the row's side out to this row; 0 for
    // rows inside the spread.
    util::Decimal cumulative;
    // With a marked price: the volume between the marked price and this row.
    std::optional<util::Decimal> depth_offset;
    PnlZone pnl_zone = PnlZone::None;
    LadderRowKind kind = LadderRowKind::Empty;

    friend bool operator==(const LadderRow&, const LadderRow&) = default;
};

// A print priced outside the ladder's rows, with its print position.
struct PrintMark {
    util::Decimal price;
    std::uint64_t position = 0;

    friend bool operator==(const PrintMark&, const PrintMark&) = default;
};

// The ladder's price rows: `row_count` prices `step` apart from
// `first_price`. The tick forms are exact on the book's price grid and are
// what rows are matched by; the decimals are what the pane shows.
struct LadderGrid {
    // The centre rounded down to the grid.
    util::Decimal centre;
    util::Decimal first_price;
    util::Decimal step;
    std::uint64_t row_count = 0;
    PriceTicks centre_ticks = 0;
    PriceTicks first_ticks = 0;
    PriceTicks step_ticks = 1;

    friend bool operator==(const LadderGrid&, const LadderGrid&) = default;
};
BOOST_DESCRIBE_STRUCT(LadderGrid, (),
                      (centre, first_price, step, row_count, centre_ticks, first_ticks, step_ticks))

// What the order-book pane draws until its next refresh. A value: it shares
// only `prints` and `stream_counter` with the book.
struct LadderSnapshot {
    // Lowest price first.
    std::vector<LadderRow> rows;
    // Prints strictly above the highest row and strictly below the lowest.
    std::vector<PrintMark> prints_above;
    std::vector<PrintMark> prints_below;
    std::optional<exchanges::types::UnifiedPosition> position;
    // The volume of a full volume bar.
    util::Decimal volume_scale;
    // Live new-order pending entries, per side.
    util::Decimal pending_buy_volume;
    util::Decimal pending_sell_volume;
    // The book's raw best prices.
    util::Decimal best_bid;
    util::Decimal best_ask;
    LadderGrid grid;
    std::shared_ptr<const std::vector<TradePrint>> prints;
    // Instruments whose volumes are always counted in lots.
    bool lots_instrument = false;
    CurrencyType volume_mode = CurrencyType::Base;
    std::array<util::Decimal, 2> pane_values{};
    std::shared_ptr<std::atomic<std::uint64_t>> stream_counter;
    // The pane's centring is in the user's hands.
    bool auto_centre_off = false;
};
BOOST_DESCRIBE_STRUCT(LadderSnapshot, (),
                      (rows, prints_above, prints_below, position, volume_scale, pending_buy_volume,
                       pending_sell_volume, best_bid, best_ask, grid, prints, lots_instrument, volume_mode,
                       pane_values, stream_counter, auto_centre_off))


// The book's `tick_step` as the grid uses it: 1 to 1,000,000,000.
[[nodiscard]] std::uint64_t ladder_tick_step(const LiveOrderBook& book) noexcept;

// The book's `row_count` as the ladder uses it: 10 to 1,000, so a
// hand-edited depth cannot make a snapshot allocate without bound.
[[nodiscard]] std::uint64_t ladder_row_count(const LiveOrderBook& book) noexcept;

// The width of one row: `tick_step` × `tick_size`.
[[nodiscard]] util::Decimal ladder_step(const LiveOrderBook& book) noexcept;

// The rows around `centre_price`, or around the middle of the grouped best
// prices while no centre is set.
[[nodiscard]] LadderGrid ladder_grid(const LiveOrderBook& book);

// The same rows in grid ticks only, without the decimal forms: what
// centring reads on every update.
struct LadderGridTicks {
    PriceTicks centre = 0;
    PriceTicks first = 0;
    PriceTicks step = 1;
    std::uint64_t row_count = 0;
};
[[nodiscard]] LadderGridTicks ladder_grid_ticks(const LiveOrderBook& book);

// The ladder from the book's grouped levels, user orders, pending entries,
// position and prints. `now` decides which pending entries are still alive.
// Call with the slot locked.
[[nodiscard]] LadderSnapshot build_ladder_snapshot(const LiveOrderBook& book, exchanges::types::UtcTime now);

}  // namespace quelt_core::order_book
