#include "core/util/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quelt_core::util::Decimal;
namespace util = quelt_core::util;

Decimal dec(std::string_view text) {
    const auto parsed = Decimal::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Decimal{});
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

// ---------------------------------------------------------------- texts in, texts out

struct TextCase {
    std::string_view name, input, expected;
};

constexpr TextCase grouping_cases[] = {
    {"three_digits_stay", "999", "999"},
    {"four_digits", "1000", "1 000"},
    {"millions_with_fraction", "1234567.891", "1 234 567.891"},
    {"no_blank_after_minus_six_digits", "-123456", "-123 456"},
    {"no_blank_after_minus_five_digits", "-12345", "-12 345"},
    {"fraction_never_grouped", "0.1234567", "0.1234567"},
    {"fraction_zeros_kept", "12345.67890", "12 345.67890"},
    {"split_at_first_point", "1234.5678.9012", "1 234.5678.9012"},
    {"lone_point", ".", "."},
    {"empty", "", ""},
    {"lone_minus", "-", "-"},
    {"letters_are_characters", "abcdefg", "a bcd efg"},
    {"multibyte_characters_kept_whole", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4", "\xC3\x84 \xC3\x96\xC3\x9C\xC3\xA4"},
};

class Grouping : public ::testing::TestWithParam<TextCase> {};

TEST_P(Grouping, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::format_with_thousands_separators(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, Grouping, ::testing::ValuesIn(grouping_cases), case_name<TextCase>);

constexpr TextCase small_number_cases[] = {
    {"four_zeros", "0.00001234", "(4)1234"},
    {"negative", "-0.000567", "-(3)567"},
    {"exactly_two_zeros", "0.001", "(2)1"},
    {"one_zero_stays", "0.01", "0.01"},
    {"all_zero_fraction_stays", "0.000", "0.000"},
    {"empty_fraction_stays", "0.", "0."},
    {"no_point_stays", "0", "0"},
    {"integer_part_not_zero_stays", "1.0001", "1.0001"},
    {"integer_part_double_zero_stays", "00.0001", "00.0001"},
    {"negative_all_zero_stays", "-0.00", "-0.00"},
    {"trailing_zeros_kept", "0.0012300", "(2)12300"},
    {"not_a_number_stays", "abc", "abc"},
};

class SmallNumber : public ::testing::TestWithParam<TextCase> {};

TEST_P(SmallNumber, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::compact_small_number_text(c.input), c.expected);
    // The order-book price setting switches the same notation on and off.
    EXPECT_EQ(util::format_compact_small_price(c.input, true), c.expected);
    EXPECT_EQ(util::format_compact_small_price(c.input, false), c.input);
}

INSTANTIATE_TEST_SUITE_P(Format, SmallNumber, ::testing::ValuesIn(small_number_cases), case_name<TextCase>);

// ---------------------------------------------------------------- decimals in, texts out

struct DecimalCase {
    std::string_view name, value;
    std::uint32_t decimals;
    std::string_view expected;
};

constexpr DecimalCase fixed_cases[] = {
    {"pads_and_groups", "1234.5", 2, "1 234.50"},
    {"half_rounds_up", "0.005", 2, "0.01"},
    {"rounded_zero_has_no_sign", "-0.004", 2, "0.00"},
    {"half_away_positive", "2.345", 2, "2.35"},
    {"half_away_negative", "-2.345", 2, "-2.35"},
    {"below_half_down", "2.3449", 2, "2.34"},
    {"integer_padded", "5", 2, "5.00"},
    {"zero_decimals", "1234567.5", 0, "1 234 568"},
    {"negative_grouped", "-1234567.8949", 2, "-1 234 567.89"},
    {"carry_into_new_group", "999.995", 2, "1 000.00"},
    {"largest_value_still_padded", "79228162514264337593543950335", 2,
     "79 228 162 514 264 337 593 543 950 335.00"},
};

class FixedDecimals : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(FixedDecimals, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::format_decimal_grouped(dec(c.value), c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, FixedDecimals, ::testing::ValuesIn(fixed_cases), case_name<DecimalCase>);

TEST(FormatGroupedNumber, KeepsOwnScale) {
    EXPECT_EQ(util::format_grouped_number(dec("1234567.50")), "1 234 567.50");
    EXPECT_EQ(util::format_grouped_number(dec("-0.00001")), "-0.00001");
    EXPECT_EQ(util::format_grouped_number(dec("-100000")), "-100 000");
}

constexpr DecimalCase compact_cases[] = {
    {"zero_is_empty", "0", 2, ""},
    {"zero_with_scale_is_empty", "0.000", 2, ""},
    {"below_thousand_own_decimals", "999.4", 2, "999.4"},
    {"rounds_up_into_thousands", "999.6", 2, "1.0K"},
    {"below_thousand_rounded", "123.456", 0, "123"},
    {"below_thousand_no_added_zeros", "12.5", 4, "12.5"},
    {"tiny_negative_rounds_to_unsigned_zero", "-0.001", 2, "0.00"},
    {"tens_of_thousands_no_decimals", "15300", 2, "15K"},
    {"thousands_one_decimal", "1540", 2, "1.5K"},
    {"thousands_half_away", "1450", 2, "1.5K"},
    {"negative_thousands_half_away", "-1450", 2, "-1.5K"},
    {"exact_thousand_without_decimals", "1000", 2, "1K"},
    {"exact_thousand_with_decimals", "1000.00", 2, "1.0K"},
    {"thousands_from_many_places", "1234.5678901234567890123456", 2, "1.2K"},
    {"rounds_up_into_ten_thousands", "9999.5", 2, "10K"},
    {"negative_millions", "-2500000", 2, "-2.5M"},
    {"rounds_up_into_millions", "999999.5", 2, "1.0M"},
    {"tens_of_millions", "10000000", 2, "10M"},
    {"billions_one_decimal", "1234567890", 2, "1.2B"},
    {"tens_of_billions", "98765432100", 2, "99B"},
    {"largest_value", "79228162514264337593543950335", 2, "79228162514264337594B"},
};

class CompactAmount : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(CompactAmount, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::format_compact_amount(dec(c.value), c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, CompactAmount, ::testing::ValuesIn(compact_cases), case_name<DecimalCase>);

struct AbsCase {
    std::string_view name, value;
    bool compact;
    std::string_view expected;
};

constexpr AbsCase abs_cases[] = {
    {"negative_plain", "-1234.567", false, "1 234.57"},
    {"negative_compact", "-1234.567", true, "1.2K"},
    {"compact_below_thousand_is_plain", "999.996", true, "1 000.00"},
    {"zero", "0", true, "0.00"},
    {"small_negative", "-5", true, "5.00"},
};

class AbsAmount : public ::testing::TestWithParam<AbsCase> {};

TEST_P(AbsAmount, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::format_abs_amount(dec(c.value), c.compact), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, AbsAmount, ::testing::ValuesIn(abs_cases), case_name<AbsCase>);

struct AssetCase {
    std::string_view name, asset, value, expected;
};

constexpr AssetCase asset_cases[] = {
    {"zero_is_empty", "USDT", "0", ""},
    {"zero_coin_is_empty", "BTC", "0.000", ""},
    {"usdt_two_decimals", "USDT", "1500", "1 500.00"},
    {"usd", "USD", "0.005", "0.01"},
    {"usdc_negative", "USDC", "-1234.565", "-1 234.57"},
    {"rusd", "RUSD", "7", "7.00"},
    {"pusd", "PUSD", "7.1", "7.10"},
    {"asset_names_are_exact", "usdt", "1500", "1 500"},
    {"coin_three_decimals", "BTC", "0.12345", "0.123"},
    {"coin_trailing_zeros_dropped", "ETH", "0.1000", "0.1"},
    {"coin_half_away", "ETH", "12.3456", "12.346"},
    {"coin_integer", "SOL", "2", "2"},
    {"coin_point_dropped", "SOL", "2.0004", "2"},
    {"coin_grouped", "DOGE", "1234567.0005", "1 234 567.001"},
    {"coin_rounds_to_zero", "BTC", "-0.0004", "0"},
};

class AssetAmount : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetAmount, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::format_asset_amount(c.asset, dec(c.value)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, AssetAmount, ::testing::ValuesIn(asset_cases), case_name<AssetCase>);

struct StepCase {
    std::string_view name, value, step, expected;
};

constexpr StepCase step_cases[] = {
    {"to_step_places", "123.456", "0.01", "123.46"},
    {"tie_goes_to_even_multiple_down", "10.25", "0.5", "10.0"},
    {"tie_goes_to_even_multiple_up", "10.75", "0.5", "11.0"},
    {"below_half_down", "0.0149", "0.01", "0.01"},
    {"coarse_step", "1234", "5", "1235"},
    {"step_with_trailing_zero_sets_places", "2.5", "0.010", "2.500"},
    {"zero_step_leaves_value", "1.23456", "0", "1.23456"},
    {"below_half_a_step_is_zero", "0.004", "0.01", "0.00"},
    {"negative_tie_to_even", "-2.345", "0.01", "-2.34"},
    {"negative_below_half_a_step_is_unsigned_zero", "-0.004", "0.01", "0.00"},
    {"quotient_too_large_leaves_value", "79228162514264337593543950335", "0.0000000001",
     "79228162514264337593543950335"},
};

class RoundToStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(RoundToStep, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(util::round_to_step(dec(c.value), dec(c.step)).to_string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Format, RoundToStep, ::testing::ValuesIn(step_cases), case_name<StepCase>);

}  // namespace
