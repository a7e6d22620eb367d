// src/core/storage/data/cache_records.h
#pragma once

// Records of the cache and state files that have stored forms of their own:
// the drawings map keyed by chart, and under their names here the stored
// moment and the point of a chart drawing, which the settings share and
// which therefore live below both. The symbols-cache entry (SymbolInfo), the
// price alert level (PriceLevel) and the density status marks of a section
// filter are stored by their own descriptions.

#include <map>

#include "core/storage/date_time.h"
#include "core/storage/drawing_point.h"
#include "core/storage/keys.h"

namespace quelt_core::storage::data {

using storage::DateTime;
using storage::DrawingPoint;
using storage::format_rfc3339;
using storage::parse_rfc3339;
using storage::rfc3339_expectation;

// The drawings of every chart, by venue, market and pair. A key that stands
// twice in a file keeps its later state. The state of one chart's drawings
// belongs to the chart; its description is read by its own codec.
template <class DrawingsState>
using DrawingsMap = std::map<DrawingsKey, DrawingsState>;

}  // namespace quelt_core::storage::data
