// src/terminal/storage/state_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "terminal/storage/state.h"

QUELT_DEFINE_RECORD_CODEC(quelt_terminal::storage::SymbolVolumes, ron)
