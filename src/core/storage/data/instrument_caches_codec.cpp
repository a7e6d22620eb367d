// src/core/storage/data/instrument_caches_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/data/instrument_caches.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::data::SymbolsCache, msgpack)
QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::data::ExchangeMetadataCache, msgpack)
