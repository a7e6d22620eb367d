// src/core/exchanges/types/value_or_range.cpp
#include "core/exchanges/types/value_or_range.h"

namespace quelt_core::exchanges::types {

namespace {

using util::Decimal;

std::optional<Decimal> read_amount(const std::string& text) {
    auto parsed = Decimal::parse(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

std::optional<DecimalValueOrRange> positive(const value_or_range::Single& single) {
    const auto value = read_amount(single.value);
    if (!value || *value <= Decimal{}) return std::nullopt;
    return decimal_value_or_range::Single{*value};
}

std::optional<DecimalValueOrRange> positive(const value_or_range::Range& range) {
    const auto lower = read_amount(range.lower);
    const auto upper = read_amount(range.upper);
    if (!lower || !upper) return std::nullopt;
    if (*lower <= Decimal{} || *lower > *upper) return std::nullopt;
    return decimal_value_or_range::Range{*lower, *upper};
}

}  // namespace

std::optional<DecimalValueOrRange> parse_positive_value_or_range(const ValueOrRange& amount) {
    return std::visit([](const auto& kind) { return positive(kind); }, amount);
}

}  // namespace quelt_core::exchanges::types
