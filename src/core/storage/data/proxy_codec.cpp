// src/core/storage/data/proxy_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/data/proxy.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::data::Proxy, any)
