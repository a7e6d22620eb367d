// src/core/storage/config/panes/prints_columns.cpp
#include "core/storage/config/panes/prints_columns.h"

#include <cmath>

namespace quelt_core::storage::config {

float usable_width(float width, float fallback) {
    return std::isfinite(width) && width >= 0.0F ? width : fallback;
}

PrintsColumnWidthsState PrintsColumnWidthsState::sanitized() const {
    const PrintsColumnWidthsState d{};
    return {usable_width(time, d.time),     usable_width(symbol, d.symbol), usable_width(exchange, d.exchange),
            usable_width(side, d.side),     usable_width(volume, d.volume), usable_width(prints, d.prints)};
}

}  // namespace quelt_core::storage::config
