// src/core/storage/data/exchanges_view_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/data/exchanges_view.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::data::ExchangesViewState, ron)
