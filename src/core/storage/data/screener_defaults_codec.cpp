// src/core/storage/data/screener_defaults_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/data/screener_defaults.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::data::ScreenerDefaults, ron)
