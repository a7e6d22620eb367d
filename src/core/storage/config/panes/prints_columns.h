// src/core/storage/config/panes/prints_columns.h
#pragma once

// The prints screener's table: which columns show and how wide each is,
// kept with the screener pane and with the prints filter export. Every key
// has its own default, so a pane saved before a column existed still reads.

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

// One flag per column that can be hidden (the symbol column cannot), true
// when shown.
struct PrintsColumnVisibility {
    bool time = true;
    bool exchange = true;
    bool side = false;
    bool volume = false;
    bool prints = false;

    friend bool operator==(const PrintsColumnVisibility&, const PrintsColumnVisibility&) = default;
};
BOOST_DESCRIBE_STRUCT(PrintsColumnVisibility, (), (time, exchange, side, volume, prints))

struct PrintsColumnVisibilityRules {
    static constexpr bool all_defaults = true;
};
PrintsColumnVisibilityRules codec_rules(const PrintsColumnVisibility*);

// Column widths in pixels, stored as read: a hand-edited file may hold any
// number, so the table draws with sanitized().
struct PrintsColumnWidthsState {
    float time = 70.0F;
    float symbol = 110.0F;
    float exchange = 130.0F;
    float side = 55.0F;
    float volume = 90.0F;
    float prints = 80.0F;

    // Each non-finite or negative width replaced by its default.
    [[nodiscard]] PrintsColumnWidthsState sanitized() const;

    friend bool operator==(const PrintsColumnWidthsState&, const PrintsColumnWidthsState&) = default;
};
BOOST_DESCRIBE_STRUCT(PrintsColumnWidthsState, (), (time, symbol, exchange, side, volume, prints))

struct PrintsColumnWidthsStateRules {
    static constexpr bool all_defaults = true;
};
PrintsColumnWidthsStateRules codec_rules(const PrintsColumnWidthsState*);

}  // namespace quelt_core::storage::config
