// src/core/storage/config/pane_sections.h
#pragma once

// Small sections of saved panes that are read on their own: the tab a
// financial-results pane shows. The balances table settings (tables.h), the
// watchlist's columns (watchlist_columns.h) and the screener's section
// selection (section_selection.h) are the other sections its readers share.

#include <cstdint>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

namespace quelt_core::storage::config {

// "Finres" with a lower-case r: that is how every saved pane spells it.
enum class FinResTab : std::uint8_t { Finres, Positions, Orders, Trades, Statistics };
BOOST_DESCRIBE_ENUM(FinResTab, Finres, Positions, Orders, Trades, Statistics)

// A financial-results pane; a pane saved without its tab opens on the
// summary.
struct FinResPane {
    FinResTab active_tab = FinResTab::Finres;

    friend bool operator==(const FinResPane&, const FinResPane&) = default;
};
BOOST_DESCRIBE_STRUCT(FinResPane, (), (active_tab))

struct FinResPaneRules {
    static constexpr bool all_defaults = true;
    static constexpr bool null_as_empty = true;  // a null YAML value is the summary tab too
};
FinResPaneRules codec_rules(const FinResPane*);

}  // namespace quelt_core::storage::config
