// src/core/order_book/live_order_book.cpp
#include "core/order_book/live_order_book.h"

#include <algorithm>
#include <utility>

#include "core/util/data_changed.h"

namespace quelt_core::order_book {

std::uint64_t row_count_for_depth(std::uint64_t max_depth) noexcept {
    return std::clamp(max_depth, min_row_count, max_row_count);
}

std::expected<LiveOrderBook, OrderBookError> new_live_order_book(const exchanges::types::SymbolInfo& symbol_info,
                                                                  const OrderBookConfig& settings) {
    const util::Decimal& step = symbol_info.price_precision;
    if (step.is_zero() || step.is_sign_negative()) {
        return std::unexpected(OrderBookError("Precision must be positive"));
    }
    LiveOrderBook book;
    book.symbol_info = symbol_info;
    book.settings = settings;
    book.tick_size = step;
    book.price_grid.places = PriceGrid::places_of(step);
    // A step has at most 96 bits of mantissa, so it fits its own grid.
    book.price_grid.tick_size_ticks = book.price_grid.to_ticks(step).value_or(PriceTicks{1});
    book.row_count = row_count_for_depth(settings.max_depth);
    book.visible_row_count = book.row_count;
    return book;
}

void reset_order_book(LiveOrderBook& book) {
    auto rebuilt = new_live_order_book(book.symbol_info, book.settings);
    if (!rebuilt) return;
    LiveOrderBook& fresh = *rebuilt;
    fresh.tick_step = book.tick_step;
    fresh.user_orders = std::move(book.user_orders);
    fresh.pending_orders = std::move(book.pending_orders);
    fresh.tracked_order_ids = std::move(book.tracked_order_ids);
    fresh.placed_requests = std::move(book.placed_requests);
    fresh.conditional_in_flight = std::move(book.conditional_in_flight);
    fresh.trailing_stops = std::move(book.trailing_stops);
    fresh.order_list_ids = std::move(book.order_list_ids);
    fresh.settled_orders = std::move(book.settled_orders);
    fresh.resize_requests = std::move(book.resize_requests);
    fresh.cancel_requests = std::move(book.cancel_requests);
    fresh.position = std::move(book.position);
    fresh.trade_window = std::move(book.trade_window);
    fresh.prints = std::move(book.prints);
    fresh.print_positions = std::move(book.print_positions);
    fresh.prints_changed = book.prints_changed;
    fresh.cluster_ring = std::move(book.cluster_ring);
    fresh.marked_price = book.marked_price;
    fresh.pane_values = book.pane_values;
    fresh.stream_counter = std::move(book.stream_counter);
    book = std::move(fresh);
}

const exchanges::types::AccountOrder* next_kept_conditional_order(
    std::vector<exchanges::types::AccountOrder>::const_iterator& next,
    std::vector<exchanges::types::AccountOrder>::const_iterator end, const TrackedOrderIds& tracked,
    const std::unordered_set<std::string>& new_order_ids) {
    while (next != end) {
        const auto& order = *next++;
        if (tracked_order_ids_contain(tracked, order.order_id) && !new_order_ids.contains(order.order_id)) {
            return &order;
        }
    }
    return nullptr;
}

void OrderBookSlot::Guard::install(LiveOrderBook book, SlotState state) {
    slot_->book_ = std::move(book);
    slot_->state_ = state == SlotState::Empty ? SlotState::Live : state;
}

void OrderBookSlot::Guard::set_held(bool held) {
    if (!slot_->book_) return;
    slot_->state_ = held ? SlotState::Held : SlotState::Live;
}

std::optional<LiveOrderBook> OrderBookSlot::Guard::take() {
    std::optional<LiveOrderBook> book = std::move(slot_->book_);
    slot_->book_.reset();
    slot_->state_ = SlotState::Empty;
    return book;
}

util::Decimal GroupedRow::notional(const PriceGrid& grid) const {
    if (level) return grid.to_price(price) * level->qty;
    if (grouped->levels.size() == 1) return grid.to_price(grouped->levels.front().first) * grouped->levels.front().second;
    util::Decimal sum;
    for (const auto& [at, qty] : grouped->levels) sum += grid.to_price(at) * qty;
    return sum;
}

bool is_lots_instrument(std::string_view symbol) noexcept {
    return symbol.ends_with("_xp") || symbol.starts_with("MOEX:");
}

void publish_book_change(const BookChangeFlag& flag) {
    if (flag) flag->store(true, std::memory_order_release);
    util::wake_ui_once();
}

}  // namespace quelt_core::order_book
