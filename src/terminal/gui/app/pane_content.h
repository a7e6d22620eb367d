// src/terminal/gui/app/pane_content.h
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "core/cluster/view.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/order_book_config.h"
#include "core/order_book/order_book_error.h"
#include "core/order_book/sequence.h"

namespace quelt_terminal::gui::app {

// What an order-book pane holds of its market: its effective settings, the
// market's shared slot and its change flag. The pane's view state joins it
// with the order-book pane.
struct OrderBookPane {
    quelt_core::order_book::OrderBookConfig settings;
    std::shared_ptr<quelt_core::order_book::OrderBookSlot> slot;
    quelt_core::order_book::BookChangeFlag changed;
};

// What a chart pane holds of the book behind its footprint: the market's
// slot and change flag, the cluster view it draws and whether its drawing
// cache is still good.
struct ChartPane {
    std::shared_ptr<quelt_core::order_book::OrderBookSlot> slot;
    quelt_core::order_book::BookChangeFlag changed;
    std::optional<quelt_core::cluster::ClusterView> cluster_view;
    bool drawing_cache_valid = false;
};

// Builds the pane's book, lays the cached levels over it as a snapshot
// without ids (a failure is logged and the book starts empty), stores it live
// in `slot`, raises `changed` and wakes the interface. Fails with "Precision
// must be positive" when the instrument has no price step.
[[nodiscard]] std::expected<OrderBookPane, quelt_core::order_book::OrderBookError> create_order_book_pane_content(
    const quelt_core::exchanges::types::SymbolInfo& symbol_info, quelt_core::order_book::OrderBookConfig settings,
    const std::optional<quelt_core::order_book::OrderBookUpdate>& cache,
    std::shared_ptr<quelt_core::order_book::OrderBookSlot> slot, quelt_core::order_book::BookChangeFlag changed);

// Installs new settings in the pane and, when the slot holds a book, in the
// book: rows follow the new depth, the visible rows never exceed them, and
// prints and ladder are rebuilt on the next refresh.
void apply_order_book_pane_settings(OrderBookPane& pane, quelt_core::order_book::OrderBookConfig settings);

// The grouping step of the ladder rows, kept within 1 to 1,000,000,000;
// a changed step regroups the book.
void set_cluster_tick_step(quelt_core::order_book::LiveOrderBook& book, std::uint64_t step);

// The chart's forced redraw: the view is rebuilt from a live book and the
// drawing cache is dropped either way.
void rebuild_cluster_view_and_clear_cache(ChartPane& pane);

}  // namespace quelt_terminal::gui::app
