// src/terminal/storage/state.cpp
#include "terminal/storage/state.h"

#include <cmath>
#include <utility>

namespace quelt_terminal::storage {

WindowGeometry sanitized(WindowGeometry geometry) {
    const auto good_size = [](float v) { return std::isfinite(v) && v > 0.0F; };
    if (!good_size(geometry.width)) geometry.width = default_window_width;
    if (!good_size(geometry.height)) geometry.height = default_window_height;
    if (geometry.position &&
        (!std::isfinite(geometry.position->first) || !std::isfinite(geometry.position->second)))
        geometry.position.reset();
    return geometry;
}

quelt_core::storage::Loaded<WindowState> load_window_state() {
    auto volumes = quelt_core::storage::load_record<SymbolVolumes>(symbols_state_path, "Symbol volumes");
    return {WindowState{.symbol_volumes = std::move(volumes.value)}, volumes.outcome};
}

quelt_core::storage::StorageResult<void> save_symbol_volumes(const SymbolVolumes& volumes) {
    return quelt_core::storage::save_record(symbols_state_path, volumes);
}

void drop_quote_volumes(SymbolVolumes& volumes) {
    for (auto& [symbol, entry] : volumes.symbols) entry.volumes_quote.reset();
}

}  // namespace quelt_terminal::storage
