// src/core/storage/config/section_selection.h
#pragma once

// Which market sections the density screener shows. Both flags must be
// stored: a selection with one missing cannot say whether the user turned
// that section off, so reading it fails instead of guessing.

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

struct SectionSel {
    bool futures = false;
    bool spot = false;

    friend bool operator==(const SectionSel&, const SectionSel&) = default;
};
BOOST_DESCRIBE_STRUCT(SectionSel, (), (futures, spot))

// A YAML null reads as an empty selection, so it fails on "futures".
struct SectionSelRules {
    static constexpr bool null_as_empty = true;
};
SectionSelRules codec_rules(const SectionSel*);

}  // namespace quelt_core::storage::config
