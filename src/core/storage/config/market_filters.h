// src/core/storage/config/market_filters.h
#pragma once

// The density screener's filters by reach: one filter per market section
// (SectionFilter), the two sections together (MarketFilters), and those for
// every venue beside those of single venues (Scope). Every field has a
// default, so a file written before a field existed still reads.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/config/density_marks.h"

namespace quelt_core::storage::config {

// The filter of one market section. Mark lists keep every pair in the
// order given, repeats included: the screener goes by the first pair that
// carries a key. Bounds stay the texts the user typed; an empty one is off.
struct SectionFilter {
    std::vector<std::pair<Side, FilterMark>> side_marks;
    std::vector<std::pair<DensityStatus, FilterMark>> status_marks;
    std::vector<std::pair<DensityEventKind, FilterMark>> event_marks;
    std::string min_initial;
    std::string max_initial;
    std::string min_current;
    std::string max_current;
    std::string min_eaten;
    std::string max_eaten;
    std::string min_distance;
    std::string max_distance;
    std::string min_touch;
    std::string max_touch;
    std::string min_lifetime;
    std::string max_lifetime;
    std::string avg_multiplier = "1";

    friend bool operator==(const SectionFilter&, const SectionFilter&) = default;
};
BOOST_DESCRIBE_STRUCT(SectionFilter, (),
                      (side_marks, status_marks, event_marks, min_initial, max_initial, min_current, max_current,
                       min_eaten, max_eaten, min_distance, max_distance, min_touch, max_touch, min_lifetime,
                       max_lifetime, avg_multiplier))
struct SectionFilterRules {
    static constexpr bool all_defaults = true;
};
SectionFilterRules codec_rules(const SectionFilter*);

struct MarketFilters {
    SectionFilter futures;
    SectionFilter spot;

    friend bool operator==(const MarketFilters&, const MarketFilters&) = default;
};
BOOST_DESCRIBE_STRUCT(MarketFilters, (), (futures, spot))
struct MarketFiltersRules {
    static constexpr bool all_defaults = true;
};
MarketFiltersRules codec_rules(const MarketFilters*);

// Readers take the venues in any order; they are kept sorted by venue so
// that saving the same scope twice gives the same bytes.
struct Scope {
    MarketFilters all;
    std::map<exchanges::types::ExchangeName, MarketFilters> per_exchange;

    friend bool operator==(const Scope&, const Scope&) = default;
};
BOOST_DESCRIBE_STRUCT(Scope, (), (all, per_exchange))
struct ScopeRules {
    static constexpr bool all_defaults = true;
};
ScopeRules codec_rules(const Scope*);

}  // namespace quelt_core::storage::config

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::MarketFilters, any)
