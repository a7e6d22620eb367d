// src/core/storage/config/general_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/general.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::General, any)
