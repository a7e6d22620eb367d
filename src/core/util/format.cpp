// src/core/util/format.cpp
#include "core/util/format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace quelt_core::util {

namespace {

constexpr auto kHalfAway = RoundingStrategy::HalfAwayFromZero;

// A UTF-8 continuation byte belongs to the character before it, so a blank is
// never put inside a multi-byte character of a text that is not a number.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }

// The text of `value` with at least `decimals` fraction digits, zeros added.
// Padding the text instead of rescaling keeps the exact count even where the
// 96-bit mantissa could not hold the added zeros.
std::string with_fraction_digits(const Decimal& value, std::uint32_t decimals) {
    std::string text = value.to_string();
    if (decimals == 0) return text;
    const auto point = text.find('.');
    const std::size_t have = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos) text.push_back('.');
    if (have < decimals) text.append(decimals - have, '0');
    return text;
}

// value ÷ divisor rounded half away from zero to `decimals` places. The
// quotient keeps the dividend's places and adds only those it needs (1000
// gives 1, 1000.00 gives 1.00, 1540 gives 1.54), so an amount written without
// decimals stays without them. Dividing by a power of ten is exact here: a
// magnitude of about the divisor or more leaves room for the places it adds.
Decimal divide_and_round(const Decimal& value, std::uint64_t divisor, std::uint32_t decimals) {
    return value.checked_div(Decimal{divisor}).value_or(Decimal{}).round_dp(decimals, kHalfAway);
}

struct CompactStep {
    std::uint64_t at_least;
    std::uint64_t divisor;
    std::uint32_t decimals;
    std::string_view suffix;
};

constexpr std::array<CompactStep, 6> kCompactSteps{{
    {10'000'000'000, 1'000'000'000, 0, "B"},
    {1'000'000'000, 1'000'000'000, 1, "B"},
    {10'000'000, 1'000'000, 0, "M"},
    {1'000'000, 1'000'000, 1, "M"},
    {10'000, 1'000, 0, "K"},
    {1'000, 1'000, 1, "K"},
}};

const Decimal kThousand{1000};

bool is_dollar_like(std::string_view asset) {
    constexpr std::array<std::string_view, 5> dollar_like{"USD", "USDT", "USDC", "RUSD", "PUSD"};
    return std::ranges::find(dollar_like, asset) != dollar_like.end();
}

}  // namespace

std::string format_with_thousands_separators(std::string_view text) {
    const auto point = text.find('.');
    std::string_view integer = text.substr(0, point);
    const std::string_view rest = point == std::string_view::npos ? std::string_view{} : text.substr(point);

    std::string out;
    out.reserve(text.size() + text.size() / 3 + 1);
    if (integer.starts_with('-')) {
        out.push_back('-');
        integer.remove_prefix(1);
    }

    // A stray continuation byte at the front joins the first character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < integer.size(); ++i)
        if (i == 0 || starts_character(integer[i])) starts.push_back(i);

    const std::size_t count = starts.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0 && (count - k) % 3 == 0) out.push_back(' ');
        const std::size_t end = k + 1 < count ? starts[k + 1] : integer.size();
        out.append(integer.substr(starts[k], end - starts[k]));
    }
    out.append(rest);
    return out;
}

std::string format_decimal_grouped(const Decimal& value, std::uint32_t decimals) {
    return format_with_thousands_separators(with_fraction_digits(value.round_dp(decimals, kHalfAway), decimals));
}

std::string format_grouped_number(const Decimal& value) {
    return format_with_thousands_separators(value.to_string());
}

std::string format_compact_amount(const Decimal& value, std::uint32_t decimals) {
    if (value.is_zero()) return {};
    const Decimal magnitude = value.abs().round_dp(0, kHalfAway);
    for (const auto& step : kCompactSteps) {
        if (magnitude < Decimal{step.at_least}) continue;
        std::string text = divide_and_round(value, step.divisor, step.decimals).to_string();
        text.append(step.suffix);
        return text;
    }
    return value.round_dp(decimals, kHalfAway).to_string();
}

std::string format_abs_amount(const Decimal& value, bool compact) {
    const Decimal magnitude = value.abs();
    if (compact && magnitude >= kThousand) return format_compact_amount(magnitude, 2);
    return format_decimal_grouped(magnitude, 2);
}

std::string format_asset_amount(std::string_view asset, const Decimal& value) {
    if (value.is_zero()) return {};
    if (is_dollar_like(asset)) return format_decimal_grouped(value, 2);
    return format_with_thousands_separators(value.round_dp(3, kHalfAway).normalize().to_string());
}

std::string compact_small_number_text(std::string_view text) {
    const auto point = text.find('.');
    if (point == std::string_view::npos) return std::string(text);
    const std::string_view integer = text.substr(0, point);
    if (integer != "0" && integer != "-0") return std::string(text);

    const std::string_view fraction = text.substr(point + 1);
    const std::size_t zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
    if (zeros < 2 || zeros == fraction.size()) return std::string(text);

    std::string out;
    if (integer.starts_with('-')) out.push_back('-');
    out.push_back('(');
    out.append(std::to_string(zeros));
    out.push_back(')');
    out.append(fraction.substr(zeros));
    return out;
}

Decimal round_to_step(const Decimal& value, const Decimal& step) {
    if (step.is_zero()) return value;
    const auto steps = value.checked_div(step);
    if (!steps) return value;
    const auto rounded = steps->round_dp(0, RoundingStrategy::HalfEven).checked_mul(step);
    return rounded.value_or(value);
}

std::string format_compact_small_price(std::string_view text, bool enabled) {
    return enabled ? compact_small_number_text(text) : std::string(text);
}

}  // namespace quelt_core::util
