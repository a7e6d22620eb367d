// src/core/storage/config/panes/chart_pane_codec.cpp
// The reader and writer of the record below, compiled once for every file
// that uses it (core/codec/record_codec.h).
#include "core/storage/config/panes/chart_pane.h"

QUELT_DEFINE_RECORD_CODEC(quelt_core::storage::config::ChartPane, any)
