// src/core/storage/config/panes/density_bundle.h
#pragma once

// The density screener's filters and table settings as one versioned
// record: the density filter export file, and the saved screener defaults.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/storage/config/market_filters.h"
#include "core/storage/config/screener_enums.h"
#include "core/storage/keys.h"

namespace quelt_core::storage::config {

// One flag per density column that can be hidden (symbol cannot). A stored
// record must name most flags; time and avg_notional came later and read as
// shown when missing. The record a pane starts with hides avg_notional:
// see default_density_column_visibility().
struct DensityColumnVisibility {
    bool time = true;
    bool exchange = true;
    bool side = false;
    bool price = false;
    bool initial_notional = false;
    bool current_notional = false;
    bool avg_notional = true;
    bool eaten = false;
    bool distance = true;
    bool lifetime = false;
    bool status = false;
    bool touch_count = false;
    bool event_kind = false;
    bool trade_qty = false;
    bool prev_lifetime = false;

    friend bool operator==(const DensityColumnVisibility&, const DensityColumnVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(DensityColumnVisibility, (),
                      (time, exchange, side, price, initial_notional, current_notional, avg_notional, eaten, distance,
                       lifetime, status, touch_count, event_kind, trade_qty, prev_lifetime))

struct DensityColumnVisibilityRules {
    static constexpr std::array defaulted{std::string_view{"time"}, std::string_view{"avg_notional"}};
};
DensityColumnVisibilityRules codec_rules(const DensityColumnVisibility*);

// Time, exchange and distance shown, every other column hidden.
[[nodiscard]] constexpr DensityColumnVisibility default_density_column_visibility() {
    DensityColumnVisibility v;
    v.avg_notional = false;
    return v;
}

// Column widths in pixels, stored as read; the table draws with
// sanitized().
struct DensityColumnWidthsState {
    float time = 70.0F;
    float symbol = 130.0F;
    float exchange = 80.0F;
    float side = 46.0F;
    float price = 90.0F;
    float initial_notional = 90.0F;
    float current_notional = 90.0F;
    float avg_notional = 90.0F;
    float eaten = 70.0F;
    float distance = 70.0F;
    float lifetime = 70.0F;
    float status = 70.0F;
    float touch_count = 56.0F;
    float event_kind = 80.0F;
    float trade_qty = 70.0F;
    float prev_lifetime = 70.0F;

    // Each non-finite or negative width replaced by its default.
    [[nodiscard]] DensityColumnWidthsState sanitized() const;

    friend bool operator==(const DensityColumnWidthsState&, const DensityColumnWidthsState&) = default;
};
BOOST_DESCRIBE_STRUCT(DensityColumnWidthsState, (),
                      (time, symbol, exchange, side, price, initial_notional, current_notional, avg_notional, eaten,
                       distance, lifetime, status, touch_count, event_kind, trade_qty, prev_lifetime))

struct DensityColumnWidthsStateRules {
    static constexpr bool all_defaults = true;
};
DensityColumnWidthsStateRules codec_rules(const DensityColumnWidthsState*);

// Every density column in declared order.
[[nodiscard]] std::vector<DensityColumnId> all_density_columns();

// The density screener's filters. Favourites and visible venues are sets
// (a repeat counts once); the blacklist keeps every entry in order.
// `individual` is keyed by ticker text as written; a later entry for the
// same text replaces the earlier one.
struct DensityFilters {
    Scope common;
    std::map<std::string, Scope> individual;
    Scope individual_draft_scope;
    bool smart_level = true;
    bool smart_level_sound = false;
    bool hide_blacklist = false;
    std::set<FavoriteKey> favorite_instruments;
    std::vector<BlacklistKey> blacklist;
    std::set<std::pair<exchanges::types::ExchangeName, exchanges::types::Market>> visible_exchanges;

    friend bool operator==(const DensityFilters&, const DensityFilters&) = default;
};
BOOST_DESCRIBE_STRUCT(DensityFilters, (),
                      (common, individual, individual_draft_scope, smart_level, smart_level_sound, hide_blacklist,
                       favorite_instruments, blacklist, visible_exchanges))

struct DensityFiltersRules {
    static constexpr bool all_defaults = true;
};
DensityFiltersRules codec_rules(const DensityFilters*);

inline constexpr std::uint32_t density_filters_bundle_version = 1;

// The version and the filters are required; the table settings take the
// values a new density pane has.
struct DensityFiltersBundle {
    std::uint32_t version = density_filters_bundle_version;
    DensityFilters filters;
    DensityColumnVisibility columns = default_density_column_visibility();
    std::vector<DensityColumnId> column_order = all_density_columns();
    DensityColumnWidthsState column_widths;
    bool hide_usdt = false;

    friend bool operator==(const DensityFiltersBundle&, const DensityFiltersBundle&) = default;
};
BOOST_DESCRIBE_STRUCT(DensityFiltersBundle, (), (version, filters, columns, column_order, column_widths, hide_usdt))

struct DensityFiltersBundleRules {
    static constexpr std::array defaulted{std::string_view{"columns"}, std::string_view{"column_order"},
                                          std::string_view{"column_widths"}, std::string_view{"hide_usdt"}};
};
DensityFiltersBundleRules codec_rules(const DensityFiltersBundle*);

}  // namespace quelt_core::storage::config

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::DensityFiltersBundle, any)
