// src/core/exchanges/types/volumes.h
#pragma once

#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/value_or_range.h"

namespace quelt_core::exchanges::types {

// One row of order-quantity preset buttons. `active` is kept as stored even
// when it points past the end of `values`: the row may be edited back to that
// length, and whoever shows the row checks the position where it is used.
struct Volumes {
    std::vector<ValueOrRange> values;
    std::uint64_t active = 0;

    friend bool operator==(const Volumes&, const Volumes&) = default;
};
BOOST_DESCRIBE_STRUCT(Volumes, (), (values, active))

}  // namespace quelt_core::exchanges::types
