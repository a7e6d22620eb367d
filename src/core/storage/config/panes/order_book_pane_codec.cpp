// src/core/storage/config/panes/order_book_pane_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/panes/order_book_pane.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::OrderBookPane, any)
