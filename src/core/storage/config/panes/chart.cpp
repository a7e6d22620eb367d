// src/core/storage/config/panes/chart.cpp
#include "core/storage/config/panes/chart.h"

namespace quelt_core::storage::config {

namespace {

std::uint32_t held_trades_limit(std::uint32_t limit) {
    return std::clamp<std::uint32_t>(limit, 1, max_chart_trades_limit);
}

}  // namespace

void sanitize_chart_config(ChartConfig& config) {
    config.top_padding = std::min(config.top_padding, max_chart_padding);
    config.bottom_padding = std::min(config.bottom_padding, max_chart_padding);
    config.trades_limit = held_trades_limit(config.trades_limit);
    for (auto& [exchange, entry] : config.exchange_overrides) {
        entry.font_size = config.font_size;
        entry.indicators = config.indicators;
        entry.show_volume = config.show_volume;
        entry.trades_limit = held_trades_limit(entry.trades_limit);
    }
}

}  // namespace quelt_core::storage::config
