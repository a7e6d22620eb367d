// src/core/storage/config/market_filters_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/market_filters.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::MarketFilters, any)
