// src/core/storage/config/sounds_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/sounds.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::SoundsConfig, any)
