// src/core/storage/config/panes/venue_overrides.cpp
#include "core/storage/config/panes/venue_overrides.h"

namespace quelt_core::storage::config {

std::expected<exchanges::types::ExchangeName, std::string> override_exchange_name(std::string_view key) {
    if (auto name = exchanges::types::parse_exchange_name(key)) return *name;
    return std::unexpected("Unknown exchange: " + std::string(key));
}

}  // namespace quelt_core::storage::config
