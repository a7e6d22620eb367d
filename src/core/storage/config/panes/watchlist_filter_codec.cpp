// src/core/storage/config/panes/watchlist_filter_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/panes/watchlist_filter.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::WatchlistPane, any)
