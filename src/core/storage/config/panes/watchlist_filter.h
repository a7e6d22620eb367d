// src/core/storage/config/panes/watchlist_filter.h
#pragma once

// The saved watchlist pane: the market it lists, the user's favourites, the
// sort, the row filter and the table's columns. No key is required, so a
// pane saved by an older version still opens; only a sort that is present
// must be whole.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/config/watchlist_columns.h"

namespace quelt_core::storage::config {

// The row filter. Bounds stay the texts the user typed: the pane trims and
// reads them as decimals when it filters, and an empty or unreadable text
// is no bound.
struct WatchlistFilter {
    std::string min_change;
    std::string max_change;
    std::string min_volume;
    std::string max_volume;
    std::string min_price;
    std::string max_price;
    std::optional<std::string> quote_asset;
    bool favorites_only = false;

    friend bool operator==(const WatchlistFilter&, const WatchlistFilter&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistFilter, (),
                      (min_change, max_change, min_volume, max_volume, min_price, max_price, quote_asset,
                       favorites_only))

struct WatchlistFilterRules {
    static constexpr bool all_defaults = true;
};
WatchlistFilterRules codec_rules(const WatchlistFilter*);

enum class WatchlistSortColumn : std::uint8_t { Change, Volume, Price };
BOOST_DESCRIBE_ENUM(WatchlistSortColumn, Change, Volume, Price)

// Both fields are required: half a sort is not guessed at.
struct WatchlistSort {
    WatchlistSortColumn column = WatchlistSortColumn::Volume;
    bool descending = true;

    friend bool operator==(const WatchlistSort&, const WatchlistSort&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistSort, (), (column, descending))

// Favourites are the venue's symbol texts, ordered byte by byte and held
// once each; case counts.
struct WatchlistPane {
    std::optional<exchanges::types::Exchange> exchange;
    std::set<std::string> favorites;
    std::optional<WatchlistSort> sort;
    WatchlistFilter filter;
    WatchlistColumnVisibility columns;
    WatchlistColumnWidthsState column_widths;

    friend bool operator==(const WatchlistPane&, const WatchlistPane&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistPane, (), (exchange, favorites, sort, filter, columns, column_widths))

struct WatchlistPaneRules {
    static constexpr bool all_defaults = true;
};
WatchlistPaneRules codec_rules(const WatchlistPane*);

}  // namespace quelt_core::storage::config

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::WatchlistPane, any)
