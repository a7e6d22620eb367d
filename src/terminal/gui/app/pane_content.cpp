// src/terminal/gui/app/pane_content.cpp
#include "terminal/gui/app/pane_content.h"

#include <algorithm>
#include <utility>

#include "core/util/log.h"

namespace quelt_terminal::gui::app {

namespace ob = quelt_core::order_book;

namespace {

quelt_core::util::log::Logger& pane_log() {
    static auto& lg = quelt_core::util::log::logger("quelt_terminal::gui::app");
    return lg;
}

constexpr std::uint64_t max_tick_step = 1'000'000'000;

}  // namespace

std::expected<OrderBookPane, ob::OrderBookError> create_order_book_pane_content(
    const quelt_core::exchanges::types::SymbolInfo& symbol_info, ob::OrderBookConfig settings,
    const std::optional<ob::OrderBookUpdate>& cache, std::shared_ptr<ob::OrderBookSlot> slot,
    ob::BookChangeFlag changed) {
    auto book = ob::new_live_order_book(symbol_info, settings);
    if (!book) return std::unexpected(std::move(book.error()));
    if (cache) {
        ob::OrderBookUpdate snapshot = *cache;
        snapshot.sequence = ob::update_sequence::Unsequenced{};
        snapshot.is_snapshot = true;
        if (auto applied = ob::apply_order_book_snapshot(*book, snapshot); !applied) {
            pane_log().warn("Failed to apply OB cache", {{"symbol", symbol_info.symbol}, {"error", applied.error().to_string()}});
            ob::reset_order_book(*book);
        }
    }
    {
        auto guard = slot->lock();
        guard.install(std::move(*book), ob::SlotState::Live);
        ob::publish_book_change(changed);
    }
    return OrderBookPane{std::move(settings), std::move(slot), std::move(changed)};
}

void apply_order_book_pane_settings(OrderBookPane& pane, ob::OrderBookConfig settings) {
    pane.settings = std::move(settings);
    if (!pane.slot) return;
    auto guard = pane.slot->lock();
    ob::LiveOrderBook* book = guard.book();
    if (!book) return;
    book->settings = pane.settings;
    book->row_count = ob::row_count_for_depth(pane.settings.max_depth);
    book->visible_row_count = std::min(book->visible_row_count, book->row_count);
    book->prints_changed = true;
    book->changed = true;
    ob::publish_book_change(pane.changed);
}

void set_cluster_tick_step(ob::LiveOrderBook& book, std::uint64_t step) {
    const std::uint64_t clamped = std::clamp<std::uint64_t>(step, 1, max_tick_step);
    if (clamped == book.tick_step) return;
    book.tick_step = clamped;
    ob::regroup_order_book(book);
}

void rebuild_cluster_view_and_clear_cache(ChartPane& pane) {
    std::optional<quelt_core::cluster::ClusterView> view;
    if (pane.slot) {
        auto guard = pane.slot->lock();
        if (ob::LiveOrderBook* book = guard.live_book()) {
            view = quelt_core::cluster::build_cluster_view(*book);
            ob::publish_book_change(pane.changed);
        }
    }
    if (view) pane.cluster_view = std::move(view);
    pane.drawing_cache_valid = false;
}

}  // namespace quelt_terminal::gui::app
