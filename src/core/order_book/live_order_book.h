// src/core/order_book/live_order_book.h
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/order.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/order_book/alerts.h"
#include "core/order_book/book_side.h"
#include "core/order_book/order_book_config.h"
#include "core/order_book/order_book_error.h"
#include "core/order_book/order_tracking.h"
#include "core/order_book/pending_orders.h"
#include "core/order_book/prints.h"
#include "core/order_book/tape.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

// The order request the ladder builds and the venues receive.
using OrderRequest = exchanges::types::PlaceOrder;

// Where a book stands against the venue's message ids. The numbers are read
// and written by the venues' stream processors, so they are fixed.
enum class BookSyncState : std::uint8_t {
    NeverSynced = 255,     // nothing applied since construction or reset
    Synced = 0,            // following the venue; every id gap is reported
    FreshSnapshot = 1,     // a snapshot with nothing to replay: the next update is not gap-checked
    GapDetected = 2,       // out of step: the stream must fetch a new snapshot
    ResyncRequested = 3,   // a stream found the gap and is fetching; treated as GapDetected
};

// A settled tracked order with the request that placed it.
struct SettledOrder {
    std::string order_id;
    OrderRequest request;
};

// A tracked exit order to place again with a new quantity after the
// position changed size: the order id and a copy of its tracked request with
// the quantity replaced.
struct ResizeRequest {
    std::string order_id;
    OrderRequest request;
};

// The levels that met a large-volume threshold at the previous derived-state
// step: per threshold and side, their prices as ticks on the grid of
// `places`, in the side's stored order (worst first, best last), so that the
// step compares them with the levels without turning ticks into decimals.
struct LargeVolumeSeen {
    std::vector<PriceTicks> first_bids;
    std::vector<PriceTicks> first_asks;
    std::vector<PriceTicks> second_bids;
    std::vector<PriceTicks> second_asks;
    std::uint32_t places = 0;
};

// What the large-volume step keeps between changes so that a message costs
// in proportion to the levels it touched, not to the book's depth: per side,
// the levels whose volume meets at least one followed threshold (in or out
// of the alert range), in the side's stored order. Rebuilt from a side
// whenever it cannot be trusted (a bulk edit, new settings, a finer grid).
struct LargeVolumeIndex {
    struct Level {
        PriceTicks price = 0;
        // Bit 0: meets the first threshold; bit 1: the second.
        std::uint8_t meets = 0;
    };
    // Bids, then asks.
    std::array<std::vector<Level>, 2> levels;
    // What `levels` was built for.
    bool built = false;
    std::array<bool, 2> on{};
    std::array<util::Decimal, 2> thresholds{};
    bool in_quote = false;
    std::uint32_t places = 0;

    // The alert range in ticks with what it was worked out from, reused
    // while the best prices, the distance and the grid stay as they were.
    struct Range {
        bool known = false;
        util::Decimal best_bid;
        util::Decimal best_ask;
        util::Decimal distance;
        std::uint32_t places = 0;
        PriceTicks low = 0;
        PriceTicks high = 0;
    };
    Range range;
    // Working room, kept for its memory.
    std::vector<PriceTicks> scratch;
};

// Rows of a ladder never drop below this.
inline constexpr std::uint64_t min_row_count = 10;
// A hand-edited depth must not make the ladder allocate without bound.
inline constexpr std::uint64_t max_row_count = 1000;

// `max_depth` as ladder rows: at least 10, at most 1,000.
[[nodiscard]] std::uint64_t row_count_for_depth(std::uint64_t max_depth) noexcept;

// The in-memory state of one market an order-book pane shows. It lives in
// an `OrderBookSlot`; every operation takes it by exclusive reference with
// the slot locked. Prices in `bids`, `asks`, the grouped sides and the best
// prices are kept as ticks of `price_grid`; the best prices are also kept as
// decimals for the readers that show or compute with them.
struct LiveOrderBook {
    // Identity and settings.
    exchanges::types::SymbolInfo symbol_info;
    OrderBookConfig settings;
    util::Decimal tick_size;
    std::uint64_t tick_step = 1;

    // Sequencing. A `last_update_id` of 0 counts as absent.
    std::optional<std::uint64_t> last_update_id;
    BookSyncState sync_state = BookSyncState::NeverSynced;

    // Levels and derived figures.
    PriceGrid price_grid;
    BookSide bids{SideKind::Bids};
    BookSide asks{SideKind::Asks};
    PriceTicks best_bid_ticks = 0;
    PriceTicks best_ask_ticks = 0;
    // `best_bid_ticks` and `best_ask_ticks` as decimals.
    util::Decimal best_bid;
    util::Decimal best_ask;
    // Kept only while a row is wider than one tick (one-tick rows are the
    // levels themselves); readers go through `grouped_rows`.
    GroupedSide grouped_bids{SideKind::Bids};
    GroupedSide grouped_asks{SideKind::Asks};
    util::Decimal grouped_best_bid;
    util::Decimal grouped_best_ask;
    std::optional<util::Decimal> previous_spread;
    LargeVolumeSeen large_volume_seen;
    LargeVolumeIndex large_volume_index;
    std::uint64_t row_count = min_row_count;
    std::uint64_t visible_row_count = min_row_count;
    std::optional<util::Decimal> centre_price;
    bool auto_centre = true;
    bool changed = false;

    // Kept for the order lifecycle, order tracking, trades and the pane.
    std::vector<exchanges::types::AccountOrder> user_orders;
    std::vector<PendingOrder> pending_orders;
    TrackedOrderIds tracked_order_ids;
    std::unordered_map<std::string, OrderRequest> placed_requests;
    std::unordered_set<ConditionalKind> conditional_in_flight;
    std::unordered_map<std::string, TrailingStopTrack> trailing_stops;
    std::unordered_map<std::string, std::int64_t> order_list_ids;
    std::deque<SettledOrder> settled_orders;
    std::deque<ResizeRequest> resize_requests;
    std::vector<std::string> cancel_requests;
    OrderPing order_ping;
    std::optional<exchanges::types::UnifiedPosition> position;
    // The account's balance of the pair's base asset: free plus used, and free.
    util::Decimal base_balance_total;
    util::Decimal base_balance_free;
    std::deque<TradeWindowEntry> trade_window;
    std::shared_ptr<std::vector<TradePrint>> prints = std::make_shared<std::vector<TradePrint>>();
    std::unordered_map<util::Decimal, std::size_t> print_positions;
    bool prints_changed = false;
    std::deque<BookAlertEvent> alert_queue;
    std::set<util::Decimal> alert_level_prices;
    std::optional<util::Decimal> last_trade_price;
    std::optional<ClusterRing> cluster_ring;
    std::optional<util::Decimal> marked_price;
    std::array<util::Decimal, 2> pane_values{};
    // Linked in by the venue's order-book stream when it starts.
    std::shared_ptr<std::atomic<std::uint64_t>> stream_counter;

    // The width of a grouped row in ticks: `tick_step` × `tick_size`.
    [[nodiscard]] PriceTicks row_width_ticks() const noexcept {
        return static_cast<PriceTicks>(tick_step) * price_grid.tick_size_ticks;
    }
};

// One row of a grouped side as its readers see it: at one-tick width the
// raw level itself, else the kept grouped row.
struct GroupedRow {
    PriceTicks price = 0;
    const LevelEntry* level = nullptr;
    const GroupedLevel* grouped = nullptr;

    // The row's total quantity.
    [[nodiscard]] const util::Decimal& total() const noexcept { return grouped ? grouped->total : level->qty; }
    // The row in the quote currency: each level's price times its quantity.
    [[nodiscard]] util::Decimal notional(const PriceGrid& grid) const;
};

// The grouped rows of one side of a book, read without copying them.
class GroupedRows {
public:
    GroupedRows(const LiveOrderBook& book, SideKind kind)
        : levels_(book.row_width_ticks() == 1 ? (kind == SideKind::Bids ? &book.bids : &book.asks) : nullptr),
          rows_(kind == SideKind::Bids ? &book.grouped_bids : &book.grouped_asks) {}

    [[nodiscard]] bool empty() const { return levels_ ? levels_->empty() : rows_->empty(); }
    [[nodiscard]] std::optional<GroupedRow> find(PriceTicks row) const {
        if (levels_) {
            if (const LevelEntry* level = levels_->find(row)) return GroupedRow{row, level, nullptr};
        } else if (const GroupedLevel* grouped = rows_->find(row)) {
            return GroupedRow{row, nullptr, grouped};
        }
        return std::nullopt;
    }
    // Visits (price, row) in ascending price.
    template <class F>
    void for_each_ascending(F&& visit) const {
        if (levels_) {
            levels_->for_each_ascending(
                [&](PriceTicks price, const LevelEntry& level) { visit(price, GroupedRow{price, &level, nullptr}); });
        } else {
            rows_->for_each_ascending([&](PriceTicks price, const GroupedLevel& grouped) {
                visit(price, GroupedRow{price, nullptr, &grouped});
            });
        }
    }
    // Visits the rows best first while `visit` returns true.
    template <class F>
    void for_each_from_best(F&& visit) const {
        if (levels_) {
            levels_->for_each_from_best(
                [&](PriceTicks price, const LevelEntry& level) { return visit(GroupedRow{price, &level, nullptr}); });
            return;
        }
        const auto& rows = rows_->entries();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (!visit(GroupedRow{it->price, nullptr, &it->value})) return;
        }
    }

private:
    const BookSide* levels_;
    const GroupedSide* rows_;
};

[[nodiscard]] inline GroupedRows grouped_rows(const LiveOrderBook& book, SideKind kind) {
    return GroupedRows(book, kind);
}

// Moscow Exchange ("MOEX:…") and Forex ("…_xp") symbols count volumes in
// lots: a quote-currency setting still counts them by quantity.
[[nodiscard]] bool is_lots_instrument(std::string_view symbol) noexcept;

// A book for the instrument with the pane's effective settings; fails with
// "Precision must be positive" unless `price_precision` is above zero.
[[nodiscard]] std::expected<LiveOrderBook, OrderBookError> new_live_order_book(
    const exchanges::types::SymbolInfo& symbol_info, const OrderBookConfig& settings);

// Back to a new book's market state; the user's orders, the order tracking,
// the trade window, prints, cluster ring, pane values, `tick_step` and the
// stream counter are kept.
void reset_order_book(LiveOrderBook& book);

// The next previous overlay order to carry into the new overlay: one the
// book tracks as a conditional order and `new_order_ids` lacks. Advances
// `next` past it; none when the previous overlay is used up.
[[nodiscard]] const exchanges::types::AccountOrder* next_kept_conditional_order(
    std::vector<exchanges::types::AccountOrder>::const_iterator& next,
    std::vector<exchanges::types::AccountOrder>::const_iterator end, const TrackedOrderIds& tracked,
    const std::unordered_set<std::string>& new_order_ids);

// The state word of a slot. Streams write only into a live book; the
// interface shows a book in either of the two book-holding states.
enum class SlotState : std::uint8_t {
    Empty = 0,
    Live = 1,
    Held = 2,
};

// The shared, locked holder of one market's book. Hold it by `shared_ptr`:
// the venue's streams, the order lifecycle and the interface each keep one.
class OrderBookSlot {
public:
    // The slot's contents while its lock is held; states Live and Held
    // always have a book, Empty never has one.
    class Guard {
    public:
        SlotState state() const { return slot_->state_; }
        // The book in either book-holding state, else null.
        LiveOrderBook* book() { return slot_->book_ ? &*slot_->book_ : nullptr; }
        // The book only when streams may write into it.
        LiveOrderBook* live_book() { return slot_->state_ == SlotState::Live ? book() : nullptr; }
        // Stores a book in a book-holding state (Empty is taken as Live).
        void install(LiveOrderBook book, SlotState state = SlotState::Live);
        // Moves between Live and Held; does nothing on an empty slot.
        void set_held(bool held);
        // Empties the slot and hands its book out.
        std::optional<LiveOrderBook> take();

    private:
        friend class OrderBookSlot;
        Guard(OrderBookSlot& slot) : slot_(&slot), lock_(slot.mutex_) {}
        OrderBookSlot* slot_;
        std::unique_lock<std::mutex> lock_;
    };

    [[nodiscard]] static std::shared_ptr<OrderBookSlot> make() { return std::make_shared<OrderBookSlot>(); }

    [[nodiscard]] Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    SlotState state_ = SlotState::Empty;
    std::optional<LiveOrderBook> book_;
};

// A market's shared change flag, set by every writer of its book.
using BookChangeFlag = std::shared_ptr<std::atomic<bool>>;

[[nodiscard]] inline BookChangeFlag make_book_change_flag() { return std::make_shared<std::atomic<bool>>(false); }

// What a writer does before it unlocks the slot: raise the market's flag
// and wake the interface.
void publish_book_change(const BookChangeFlag& flag);

}  // namespace quelt_core::order_book
