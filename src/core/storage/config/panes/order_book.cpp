// src/core/storage/config/panes/order_book.cpp
#include "core/storage/config/panes/order_book.h"

namespace quelt_core::storage::config {

OrderBookConfig default_order_book_config() { return OrderBookConfig{}; }

codec::EncodeResult<void> serialize_order_book_config_yaml(codec::YamlWriter& w, const OrderBookConfig& config) {
    codec::write(w, config);
    if (w.error()) return std::unexpected(*w.error());
    return {};
}

}  // namespace quelt_core::storage::config
