// src/core/exchanges/types/value_or_range.h
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <boost/describe/class.hpp>

#include "core/codec/record.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

namespace value_or_range {
struct Single {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::newtype;
    std::string value;
    friend bool operator==(const Single&, const Single&) = default;
};
BOOST_DESCRIBE_STRUCT(Single, (), (value))

struct Range {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::tuple;
    std::string lower;
    std::string upper;
    friend bool operator==(const Range&, const Range&) = default;
};
BOOST_DESCRIBE_STRUCT(Range, (), (lower, upper))
}  // namespace value_or_range

// One amount or a range of amounts as the user typed them. They stay texts
// while edited and stored, so a half-typed "0." survives a save; they become
// decimals only where they are used.
struct ValueOrRange : std::variant<value_or_range::Single, value_or_range::Range> {
    using variant::variant;
};

namespace decimal_value_or_range {
struct Single {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::newtype;
    util::Decimal value;
    friend bool operator==(const Single&, const Single&) = default;
};
BOOST_DESCRIBE_STRUCT(Single, (), (value))

struct Range {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::tuple;
    util::Decimal lower;
    util::Decimal upper;
    friend bool operator==(const Range&, const Range&) = default;
};
BOOST_DESCRIBE_STRUCT(Range, (), (lower, upper))
}  // namespace decimal_value_or_range

// A `ValueOrRange` whose texts were read as decimals.
struct DecimalValueOrRange : std::variant<decimal_value_or_range::Single, decimal_value_or_range::Range> {
    using variant::variant;
};

// The amount as decimals when it is usable as a strictly positive amount:
// a single value above zero, or a range whose lower end is above zero and not
// above its upper end (ends in the wrong order are not swapped). Anything
// else, an unreadable or empty text included, gives none.
[[nodiscard]] std::optional<DecimalValueOrRange> parse_positive_value_or_range(const ValueOrRange& amount);

}  // namespace quelt_core::exchanges::types
