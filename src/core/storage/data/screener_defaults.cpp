// src/core/storage/data/screener_defaults.cpp
#include "core/storage/data/screener_defaults.h"

namespace quelt_core::storage::data {

ScreenerDefaults load_screener_defaults() {
    return load_or_default<ScreenerDefaults>(screener_defaults_path, screener_defaults_label);
}

StorageResult<void> save_screener_defaults(const ScreenerDefaults& defaults) {
    return save_record(screener_defaults_path, defaults);
}

}  // namespace quelt_core::storage::data
