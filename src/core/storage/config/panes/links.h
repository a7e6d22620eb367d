// src/core/storage/config/panes/links.h
#pragma once

// The pane-linking settings: how many link groups there are and how linked
// panes are marked. A present record must hold all three keys; the
// defaults below are what the settings take when the whole record is
// missing.

#include <cstdint>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

// The number of link groups the program offers, whatever a file says.
inline constexpr std::uint32_t pane_link_count = 100;

struct LinksConfig {
    std::uint32_t count = pane_link_count;
    bool show_linked = true;
    bool show_linked_quote = false;

    friend bool operator==(const LinksConfig&, const LinksConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(LinksConfig, (), (count, show_linked, show_linked_quote))

struct LinksConfigRules {
    static constexpr std::string_view name = "Links";
};
LinksConfigRules codec_rules(const LinksConfig*);

}  // namespace quelt_core::storage::config
