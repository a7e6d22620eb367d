// src/core/storage/config/screener_columns.h
#pragma once

// The screener's main table: which columns show and how wide each is,
// saved with the screener pane in every stored encoding.

#include <array>
#include <string_view>

#include <boost/describe/class.hpp>

#include "core/storage/config/column_widths.h"

namespace quelt_core::storage::config {

// One flag per column that can be hidden (the symbol column cannot), true
// when shown. The time flag came later than the others: a record without it
// shows the column; the other flags are required.
struct ColumnVisibility {
    bool time = true;
    bool source = false;
    bool exchange = true;
    bool tags = false;
    bool spread = false;
    bool volume = false;
    bool pnl = false;
    friend bool operator==(const ColumnVisibility&, const ColumnVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(ColumnVisibility, (), (time, source, exchange, tags, spread, volume, pnl))

struct ColumnVisibilityRules {
    static constexpr std::array defaulted{std::string_view{"time"}};
};
ColumnVisibilityRules codec_rules(const ColumnVisibility*);

// Column widths in pixels; a missing one takes its default, and none is
// bounded when read.
struct ColumnWidthsState {
    float time = 70.0F;
    float source = 56.0F;
    float symbol = 130.0F;
    float exchange = 360.0F;
    float tags = 130.0F;
    float spread = 70.0F;
    float volume = 90.0F;
    float pnl = 90.0F;

    // Each non-finite or negative width replaced by its default: a
    // hand-edited file may hold any number.
    [[nodiscard]] ColumnWidthsState sanitized() const;

    friend bool operator==(const ColumnWidthsState&, const ColumnWidthsState&) = default;
};
BOOST_DESCRIBE_STRUCT(ColumnWidthsState, (), (time, source, symbol, exchange, tags, spread, volume, pnl))

inline ColumnWidthsState ColumnWidthsState::sanitized() const { return usable_widths(*this); }

struct ColumnWidthsStateRules {
    static constexpr bool all_defaults = true;
};
ColumnWidthsStateRules codec_rules(const ColumnWidthsState*);

}  // namespace quelt_core::storage::config
