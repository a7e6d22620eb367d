// src/core/storage/config/panes/prints_columns.cpp
#include "core/storage/config/panes/prints_columns.h"

#include "core/storage/config/column_widths.h"

namespace quelt_core::storage::config {

PrintsColumnWidthsState PrintsColumnWidthsState::sanitized() const { return usable_widths(*this); }

}  // namespace quelt_core::storage::config
