// src/core/storage/config/column_widths.h
#pragma once

// Column widths as a table reads them back: a hand-edited file may hold any
// number, so every table draws with the usable form of its widths.

#include <cmath>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

namespace quelt_core::storage::config {

// A width a table can be drawn with: finite and not negative, else the
// column's default.
[[nodiscard]] inline float usable_width(float width, float fallback) {
    return std::isfinite(width) && width >= 0.0F ? width : fallback;
}

// Every width of a described widths record made usable, each against the
// record's own default for that column.
template <class Widths>
[[nodiscard]] Widths usable_widths(const Widths& widths) {
    const Widths defaults{};
    Widths out = widths;
    boost::mp11::mp_for_each<boost::describe::describe_members<Widths, boost::describe::mod_public>>(
        [&](auto m) { out.*m.pointer = usable_width(out.*m.pointer, defaults.*m.pointer); });
    return out;
}

}  // namespace quelt_core::storage::config
