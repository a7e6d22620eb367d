// src/core/order_book/order_book_config.h
#pragma once

// The live book reads the order-book records of the settings; they are
// declared once, with the settings file's readers and writers.

#include "core/exchanges/types/currency_type.h"
#include "core/storage/config/panes/order_book.h"

namespace quelt_core::order_book {

using exchanges::types::CurrencyType;
using storage::config::ClusterConfig;
using storage::config::Fonts;
using storage::config::OrderBookConfig;
using storage::config::OrderBookDisplayConfig;
using storage::config::OrderBookTradesConfig;
using storage::config::OrderBookTradingConfig;
using storage::config::VolumePresetsConfig;

}  // namespace quelt_core::order_book
