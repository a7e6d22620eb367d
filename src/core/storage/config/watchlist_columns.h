// src/core/storage/config/watchlist_columns.h
#pragma once

// The watchlist pane's table: which columns show and how wide each is,
// saved with the pane in every stored encoding. Every field has a default,
// so a pane saved before a column existed still reads.

#include <boost/describe/class.hpp>

#include "core/storage/config/column_widths.h"

namespace quelt_core::storage::config {

// One flag per column that can be hidden (the symbol column cannot), true
// when shown.
struct WatchlistColumnVisibility {
    bool price = true;
    bool change = true;
    bool volume = true;
    friend bool operator==(const WatchlistColumnVisibility&, const WatchlistColumnVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistColumnVisibility, (), (price, change, volume))

struct WatchlistColumnVisibilityRules {
    static constexpr bool all_defaults = true;
    static constexpr bool null_as_empty = true;
};
WatchlistColumnVisibilityRules codec_rules(const WatchlistColumnVisibility*);

// Column widths in pixels; none is bounded when read, so the pane decides
// what a zero width looks like and draws with sanitized().
struct WatchlistColumnWidthsState {
    float symbol = 130.0F;
    float price = 90.0F;
    float change = 90.0F;
    float volume = 110.0F;

    // Each non-finite or negative width replaced by its default: a
    // hand-edited file may hold any number.
    [[nodiscard]] WatchlistColumnWidthsState sanitized() const;
    friend bool operator==(const WatchlistColumnWidthsState&, const WatchlistColumnWidthsState&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistColumnWidthsState, (), (symbol, price, change, volume))

inline WatchlistColumnWidthsState WatchlistColumnWidthsState::sanitized() const { return usable_widths(*this); }

struct WatchlistColumnWidthsStateRules {
    static constexpr bool all_defaults = true;
    static constexpr bool null_as_empty = true;
};
WatchlistColumnWidthsStateRules codec_rules(const WatchlistColumnWidthsState*);

}  // namespace quelt_core::storage::config
