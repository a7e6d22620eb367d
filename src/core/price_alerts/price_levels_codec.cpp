// src/core/price_alerts/price_levels_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/price_alerts/price_levels.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::price_alerts::PriceLevels, ron)
