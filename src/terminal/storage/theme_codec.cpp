// src/terminal/storage/theme_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "terminal/storage/theme.h"

QUELT_DEFINE_RECORD_CODEC(quelt_terminal::storage::ThemeSettings, ron)
