// src/core/storage/config/settings_sub_records.cpp
#include "core/storage/config/settings_sub_records.h"

#include <variant>

#include "core/util/decimal.h"

namespace quelt_core::storage::config {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::expected<VolumeValue, std::string> parse_volume_text(std::string_view text) {
    namespace dvr = exchanges::types::decimal_value_or_range;
    text = trim(text);
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        const auto start = util::Decimal::parse(trim(text.substr(0, dash)));
        if (!start) return std::unexpected(std::string("invalid range start"));
        const auto end = util::Decimal::parse(trim(text.substr(dash + 1)));
        if (!end) return std::unexpected(std::string("invalid range end"));
        if (*start > *end) return std::unexpected(std::string("range start must be <= range end"));
        return VolumeValue{dvr::Range{*start, *end}};
    }
    const auto value = util::Decimal::parse(text);
    if (!value) return std::unexpected(std::string("invalid decimal value"));
    return VolumeValue{dvr::Single{*value}};
}

std::string volume_text(const VolumeValue& value) {
    namespace dvr = exchanges::types::decimal_value_or_range;
    if (const auto* single = std::get_if<dvr::Single>(&value)) return single->value.to_string();
    const auto& range = std::get<dvr::Range>(value);
    return range.lower.to_string() + " - " + range.upper.to_string();
}

}  // namespace quelt_core::storage::config
