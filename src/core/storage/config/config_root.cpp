// src/core/storage/config/config_root.cpp
#include "core/storage/config/config_root.h"

#include <algorithm>
#include <cstdint>

namespace quelt_core::storage::config {

namespace {

template <class T>
void hold(T& value, T low, T high) {
    value = std::clamp(value, low, high);
}

template <class T>
void cap(T& value, T high) {
    value = std::min(value, high);
}

template <class T>
void raise(T& value, T low) {
    value = std::max(value, low);
}

void bound_order_book(OrderBookConfig& c, bool with_presets) {
    hold<std::uint64_t>(c.max_depth, 10, 1000);
    hold<std::uint32_t>(c.scroll_step, 1, 20);
    if (!(c.sml_threshold_pct > util::Decimal{0} && c.sml_threshold_pct < util::Decimal{100}))
        c.sml_threshold_pct = util::Decimal{20};
    cap<std::uint32_t>(c.trades.visible, 1000);
    cap<std::uint32_t>(c.trades.print_decimals, 8);

    hold<std::uint32_t>(c.fonts.order_book.size, 10, 20);
    for (Font* f : {&c.fonts.trade_print, &c.fonts.trade_print_value, &c.fonts.trade_print_max})
        hold<std::uint32_t>(f->size, 6, 64);
    for (Font* f : {&c.fonts.order_book, &c.fonts.volume_presets, &c.fonts.trade_print, &c.fonts.trade_print_max})
        f->bold = false;
    if (with_presets) hold<std::uint64_t>(c.volume_presets.presets, 1, 10);

    hold<std::uint32_t>(c.display.volume_column_width, 40, 400);
    cap<std::uint32_t>(c.display.price_right_space_width, 200);
    cap<std::uint32_t>(c.display.volume_decimals, 8);

    auto& cluster = c.cluster;
    raise<std::uint64_t>(cluster.tick_step, 1);
    hold<std::uint64_t>(cluster.history_bars, 1, 1000);
    raise<std::uint64_t>(cluster.stacked_min_length, 2);
    if (cluster.imbalance_threshold <= util::Decimal{0}) cluster.imbalance_threshold = util::Decimal{3};
    raise<std::uint32_t>(cluster.bar_width, 30);
    raise<std::uint32_t>(cluster.pane_width, 30);
    hold<std::uint32_t>(cluster.font_size, 7, 18);
}

void share_with_override(const OrderBookConfig& main, OrderBookConfig& entry) {
    entry.fonts = main.fonts;
    entry.trades.print_decimals = main.trades.print_decimals;
    entry.display.volume_column_width = main.display.volume_column_width;
    entry.display.show_connection_label = main.display.show_connection_label;
    if (entry.display.cancel_button_on_left == main.display.cancel_button_on_left)
        entry.display.price_right_space_width = main.display.price_right_space_width;
    entry.show_arbitrage = main.show_arbitrage;
    entry.show_sml = main.show_sml;
    entry.sml_threshold_pct = main.sml_threshold_pct;
    entry.sml_auto_sl = main.sml_auto_sl;
    entry.sml_order_type = main.sml_order_type;
    entry.cluster.font_size = main.cluster.font_size;
    entry.cluster.bar_width = main.cluster.bar_width;
    entry.cluster.pane_width = main.cluster.pane_width;
}

}  // namespace

void sanitize_order_book_config(OrderBookConfig& config) {
    bound_order_book(config, true);
    for (auto& [exchange, entry] : config.exchange_overrides) {
        share_with_override(config, entry);
        bound_order_book(entry, false);
    }
}

void settle_loaded_config(Config& config) {
    config.panes.links.count = pane_link_count;
    sanitize_order_book_config(config.panes.order_book);
    sanitize_chart_config(config.panes.chart);
}

}  // namespace quelt_core::storage::config
