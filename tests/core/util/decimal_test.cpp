#include "core/util/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>

namespace {

using quelt_core::util::Decimal;
using quelt_core::util::DecimalError;
using quelt_core::util::RoundingStrategy;
using Kind = DecimalError::Kind;

constexpr std::string_view kMax = "79228162514264337593543950335";
constexpr std::string_view kTiny = "0.0000000000000000000000000001";

Decimal dec(std::string_view text) {
    const auto parsed = Decimal::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Decimal{});
}

std::string text_of(const std::optional<Decimal>& value) { return value ? value->to_string() : "none"; }

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

// ---------------------------------------------------------------- text

struct TextCase {
    std::string_view name, input, written;
    std::optional<Kind> error;
};

constexpr TextCase plain_cases[] = {
    {"price", "27123.45", "27123.45", {}},
    {"keeps_trailing_zeros", "1.50", "1.50", {}},
    {"small_price", "0.00001234", "0.00001234", {}},
    {"negative", "-12.5", "-12.5", {}},
    {"leading_plus", "+7", "7", {}},
    {"leading_point", ".5", "0.5", {}},
    {"trailing_point", "5.", "5", {}},
    {"signed_leading_point", "-.5", "-0.5", {}},
    {"leading_zeros_dropped", "000123.4500", "123.4500", {}},
    {"negative_zero_is_zero", "-0", "0", {}},
    {"negative_zero_keeps_scale", "-0.00", "0.00", {}},
    {"largest", kMax, kMax, {}},
    {"smallest", "-79228162514264337593543950335", "-79228162514264337593543950335", {}},
    {"scale_28", kTiny, kTiny, {}},
    {"eighteen_places", "1234.567890123456789012", "1234.567890123456789012", {}},
    {"twenty_eight_digits", "-123456789.0123456789012345678", "-123456789.0123456789012345678", {}},
    {"twenty_nine_digits", "1.2345678901234567890123456789", "1.2345678901234567890123456789", {}},
    {"twenty_digit_integer", "18446744073709551616", "18446744073709551616", {}},
    {"place_29_rounds_half_even_down", "0.00000000000000000000000000025", "0.0000000000000000000000000002", {}},
    {"place_29_rounds_half_even_up", "0.00000000000000000000000000015", "0.0000000000000000000000000002", {}},
    {"place_29_above_half", "0.000000000000000000000000000251", "0.0000000000000000000000000003", {}},
    {"excess_zeros_cut_to_28", "1.00000000000000000000000000000000", "1.0000000000000000000000000000", {}},
    {"excess_digits_cut_to_96_bits", "7.922816251426433759354395033449", "7.9228162514264337593543950334", {}},
    {"rounding_carry_drops_a_place", "7.92281625142643375935439503355", "7.922816251426433759354395034", {}},
    {"integer_carry_drops_the_fraction", "7922816251426433759354395033.56", "7922816251426433759354395034", {}},
    {"integer_too_large", "79228162514264337593543950336", "", Kind::OutOfRange},
    {"integer_too_large_with_fraction", "79228162514264337593543950336.1", "", Kind::OutOfRange},
    {"carry_past_the_largest", "79228162514264337593543950335.5", "", Kind::OutOfRange},
    {"empty", "", "", Kind::Empty},
    {"lone_minus", "-", "", Kind::NoDigits},
    {"lone_plus", "+", "", Kind::NoDigits},
    {"lone_point", ".", "", Kind::NoDigits},
    {"sign_and_point", "-.", "", Kind::NoDigits},
    {"two_points", "1.2.3", "", Kind::MultiplePoints},
    {"double_point", "1..2", "", Kind::MultiplePoints},
    {"leading_blank", " 1", "", Kind::InvalidCharacter},
    {"trailing_blank", "1 ", "", Kind::InvalidCharacter},
    {"exponent_refused", "1e5", "", Kind::InvalidCharacter},
    {"two_signs", "--1", "", Kind::InvalidCharacter},
    {"comma", "1,5", "", Kind::InvalidCharacter},
    {"letters", "abc", "", Kind::InvalidCharacter},
    {"hexadecimal", "0x10", "", Kind::InvalidCharacter},
    {"sign_after_digits", "1-", "", Kind::InvalidCharacter},
    {"long_text_with_letter", "123456789012345678901234x", "", Kind::InvalidCharacter},
};

constexpr TextCase scientific_cases[] = {
    {"plain_still_read", "1.23", "1.23", {}},
    {"positive_exponent", "1.5e3", "1500", {}},
    {"negative_exponent", "1e-8", "0.00000001", {}},
    {"upper_case_and_plus", "2E+2", "200", {}},
    {"negative_mantissa", "-1.25e-1", "-0.125", {}},
    {"fraction_absorbed", "12.5e1", "125", {}},
    {"fraction_kept", "1.50e1", "15.0", {}},
    {"largest_power", "1e28", "10000000000000000000000000000", {}},
    {"below_scale_28_is_zero", "1e-30", "0.0000000000000000000000000000", {}},
    {"half_below_scale_28_to_even", "5e-29", "0.0000000000000000000000000000", {}},
    {"above_half_below_scale_28", "6e-29", "0.0000000000000000000000000001", {}},
    {"zero_with_huge_exponent", "0e999999999", "0", {}},
    {"huge_negative_exponent", "1e-999999999", "0.0000000000000000000000000000", {}},
    {"power_too_large", "1e29", "", Kind::OutOfRange},
    {"huge_exponent", "1e999999999", "", Kind::OutOfRange},
    {"no_mantissa", "e5", "", Kind::NoDigits},
    {"no_exponent_digits", "1e", "", Kind::InvalidExponent},
    {"sign_without_digits", "1e+", "", Kind::InvalidExponent},
    {"fractional_exponent", "1e5.0", "", Kind::InvalidExponent},
    {"blank_after_exponent", "1e5 ", "", Kind::InvalidExponent},
    {"empty", "", "", Kind::Empty},
};

void expect_text_case(const TextCase& c, const std::expected<Decimal, DecimalError>& got) {
    ASSERT_EQ(got.has_value(), !c.error.has_value()) << (got ? got->to_string() : got.error().debug_string());
    if (got) {
        EXPECT_EQ(got->to_string(), c.written);
    } else {
        EXPECT_EQ(got.error().kind, *c.error) << got.error().debug_string();
        EXPECT_TRUE(got.error().to_string().starts_with("Invalid decimal: ")) << got.error().to_string();
    }
}

class ParsePlain : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParsePlain, MatchesTable) { expect_text_case(GetParam(), Decimal::parse(GetParam().input)); }

INSTANTIATE_TEST_SUITE_P(Decimal, ParsePlain, ::testing::ValuesIn(plain_cases), case_name<TextCase>);

class ParseScientific : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseScientific, MatchesTable) {
    expect_text_case(GetParam(), Decimal::parse_plain_or_scientific(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(Decimal, ParseScientific, ::testing::ValuesIn(scientific_cases), case_name<TextCase>);

TEST(DecimalText, EmptyTextMessage) {
    EXPECT_EQ(Decimal::parse("").error().to_string(), "Invalid decimal: empty");
}

TEST(DecimalText, ZeroAndStreamForms) {
    EXPECT_EQ(Decimal{}.to_string(), "0");
    std::ostringstream out;
    out << dec("-0.0500");
    EXPECT_EQ(out.str(), "-0.0500");
    char buffer[Decimal::kMaxTextSize];
    const Decimal longest = -*Decimal::from_scaled(1, 28);
    EXPECT_EQ(std::string(buffer, longest.to_chars(buffer)), "-0.0000000000000000000000000001");
}

// Malformed input gives an error, never a crash, and whatever reads writes a
// text that reads back as the same text.
TEST(DecimalText, RandomTextsRoundTrip) {
    constexpr std::string_view alphabet = "0123456789000.-+eE x";
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text(length(random), ' ');
        for (char& c : text) c = alphabet[pick(random)];
        for (const auto& got : {Decimal::parse(text), Decimal::parse_plain_or_scientific(text)}) {
            if (!got) continue;
            ++read;
            const std::string written = got->to_string();
            const auto again = Decimal::parse(written);
            ASSERT_TRUE(again.has_value()) << text << " -> " << written;
            EXPECT_EQ(again->to_string(), written) << text;
        }
    }
    EXPECT_GT(read, 100);
}

// The one-pass reader of plain texts must give exactly what the full reader
// gives: the same mantissa, scale and sign, or the same error. A text with
// "e0" after it never takes the one-pass path.
std::string words_of(const std::expected<Decimal, DecimalError>& d) {
    if (!d) return "error " + d.error().debug_string();
    return std::to_string(d->hi()) + " " + std::to_string(d->mid()) + " " + std::to_string(d->lo()) + " " +
           std::to_string(d->flags());
}

void expect_fast_matches_full(std::string_view text) {
    const auto fast = Decimal::parse(text);
    const auto full = Decimal::parse_plain_or_scientific(std::string(text) + "e0");
    EXPECT_EQ(words_of(fast), words_of(full)) << "'" << text << "'";
}

TEST(DecimalText, FastReaderMatchesFullReader) {
    constexpr std::string_view edges[] = {
        "0", "-0", "+0", ".0", "0.", "-.5", "+5.", kTiny, "-0.0000000000000000000000000001",
        "0.0000000000000000000000000000", "0.00000000000000000000000000005", "0.00000000000000000000000000015",
        "1.0000000000000000000000000000", "9.9999999999999999999999999999", "99999999999999999999999999.99",
        "9999999999999999999999999999", "99999999999999999999999999999", "999999999999999999999999999999",
        kMax, "-79228162514264337593543950335", "79228162514264337593543950336", "7922816251426433759354395033.5",
        "7.9228162514264337593543950335", "7.92281625142643375935439503355", "0000000000000000000000000000001.5",
        "-00000000000000000000000000000000000000000000.000000000000000000000000000000000000001",
        "1234567890123456789", "12345678901234567890", "-1234567890123456789.0", "0.1234567890123456789",
        "18446744073709551615", "18446744073709551616", "-9999999999999999999.999999999",
        "1.2.3", "--1", "+-1", "1-", ".", "-", "+", "-.", "1 ", " 1", "1x",
    };
    for (const auto text : edges) expect_fast_matches_full(text);

    // Mostly well-formed texts around the lengths where the readers change
    // gear (19 and 28 digits, 28 places), with leading zeros, signs and now
    // and then a stray character.
    std::mt19937_64 random(20261218);
    auto below = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
    constexpr std::string_view stray = "0123456789.+-x ";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        switch (below(4)) {
            case 0: break;
            case 1: text += '-'; break;
            case 2: text += '+'; break;
            default: text += below(2) ? "" : "-";
        }
        text.append(below(4) == 0 ? below(6) : 0, '0');
        const std::size_t integer_digits = below(32);
        for (std::size_t d = 0; d < integer_digits; ++d) text += static_cast<char>('0' + below(10));
        if (below(3) != 0) {
            text += '.';
            text.append(below(4) == 0 ? below(30) : 0, '0');
            const std::size_t fraction_digits = below(32);
            for (std::size_t d = 0; d < fraction_digits; ++d) text += static_cast<char>('0' + below(10));
        }
        if (below(20) == 0 && !text.empty()) text[below(text.size())] = stray[below(stray.size())];
        if (text.empty()) continue;  // "e0" alone is no empty text
        expect_fast_matches_full(text);
        if (::testing::Test::HasFailure()) break;
    }
}

// ---------------------------------------------------------------- comparison

struct CompareCase {
    std::string_view name, a, b;
    int order;
};

constexpr CompareCase compare_cases[] = {
    {"scale_does_not_matter", "1.5", "1.50", 0},
    {"zeros_of_any_scale", "0", "-0.000", 0},
    {"large_scale_gap", "1", "1.0000000000000000000000000000", 0},
    {"sign_first", "-1", "1", -1},
    {"negatives_reverse", "-2", "-1.5", -1},
    {"shorter_fraction_larger", "0.1", "0.09", 1},
    {"tiny_above_zero", kTiny, "0", 1},
    {"tiny_negative_below_zero", "-0.0000000000000000000000000001", "0", -1},
    {"largest_against_upscale_overflow", kMax, "7922816251426433759354395033.5", 1},
    {"upscale_overflow_other_side", "0.5", kMax, -1},
    {"close_large_values", "79228162514264337593543950334.9", "7922816251426433759354395033.5", 1},
};

class DecimalCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(DecimalCompare, OrdersNumerically) {
    const auto& c = GetParam();
    const Decimal a = dec(c.a), b = dec(c.b);
    EXPECT_EQ(Decimal::compare(a, b), c.order);
    EXPECT_EQ(Decimal::compare(b, a), -c.order);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a > b, c.order > 0);
    if (c.order == 0) {
        EXPECT_EQ(std::hash<Decimal>{}(a), std::hash<Decimal>{}(b));
    }
}

INSTANTIATE_TEST_SUITE_P(Decimal, DecimalCompare, ::testing::ValuesIn(compare_cases), case_name<CompareCase>);

TEST(DecimalCompare, HashSetKeepsOneOfEqualNumbers) {
    const std::unordered_set<Decimal> prices{dec("1.5"), dec("1.50"), dec("1.500"), dec("-0"), dec("0.00")};
    EXPECT_EQ(prices.size(), 2u);
    EXPECT_TRUE(prices.contains(dec("1.5000")));
    EXPECT_TRUE(prices.contains(Decimal{}));
}

// ---------------------------------------------------------------- rounding

// One row per input: the expected text under each strategy, in the order
// HalfEven, HalfAwayFromZero, TowardZero, AwayFromZero, Floor, Ceiling.
struct RoundCase {
    std::string_view name, input;
    std::uint32_t decimals;
    std::array<std::string_view, 6> expected;
};

constexpr std::array<RoundingStrategy, 6> strategies = {
    RoundingStrategy::HalfEven,     RoundingStrategy::HalfAwayFromZero, RoundingStrategy::TowardZero,
    RoundingStrategy::AwayFromZero, RoundingStrategy::Floor,            RoundingStrategy::Ceiling,
};

constexpr RoundCase round_cases[] = {
    {"two_and_half", "2.5", 0, {"2", "3", "2", "3", "2", "3"}},
    {"minus_two_and_half", "-2.5", 0, {"-2", "-3", "-2", "-3", "-3", "-2"}},
    {"three_and_half", "3.5", 0, {"4", "4", "3", "4", "3", "4"}},
    {"minus_three_and_half", "-3.5", 0, {"-4", "-4", "-3", "-4", "-4", "-3"}},
    {"half_to_zero", "0.5", 0, {"0", "1", "0", "1", "0", "1"}},
    {"minus_half_never_negative_zero", "-0.5", 0, {"0", "-1", "0", "-1", "-1", "0"}},
    {"tie_at_second_place", "2.45", 1, {"2.4", "2.5", "2.4", "2.5", "2.4", "2.5"}},
    {"negative_tie_at_second_place", "-2.45", 1, {"-2.4", "-2.5", "-2.4", "-2.5", "-2.5", "-2.4"}},
    {"odd_tie_at_second_place", "-2.55", 1, {"-2.6", "-2.6", "-2.5", "-2.6", "-2.6", "-2.5"}},
    {"just_above_tie", "2.4501", 1, {"2.5", "2.5", "2.4", "2.5", "2.4", "2.5"}},
    {"just_below_tie", "2.449", 1, {"2.4", "2.4", "2.4", "2.5", "2.4", "2.5"}},
    {"rounds_to_zero", "-0.001", 2, {"0.00", "0.00", "0.00", "-0.01", "-0.01", "0.00"}},
    {"fewer_places_untouched", "1.20", 3, {"1.20", "1.20", "1.20", "1.20", "1.20", "1.20"}},
    {"scale_28_to_integer", "7.9228162514264337593543950335", 0, {"8", "8", "7", "8", "7", "8"}},
    {"largest_untouched", kMax, 0, {kMax, kMax, kMax, kMax, kMax, kMax}},
};

class DecimalRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(DecimalRound, EachStrategy) {
    const auto& c = GetParam();
    const Decimal value = dec(c.input);
    for (std::size_t i = 0; i < strategies.size(); ++i) {
        const Decimal rounded = value.round_dp(c.decimals, strategies[i]);
        EXPECT_EQ(rounded.to_string(), c.expected[i]) << "strategy " << i;
        EXPECT_EQ(rounded.is_sign_negative(), !rounded.is_zero() && c.expected[i].starts_with('-'));
    }
}

INSTANTIATE_TEST_SUITE_P(Decimal, DecimalRound, ::testing::ValuesIn(round_cases), case_name<RoundCase>);

TEST(DecimalRound, WholeNumberHelpers) {
    const Decimal value = dec("-1.5");
    EXPECT_EQ(value.trunc().to_string(), "-1");
    EXPECT_EQ(value.floor().to_string(), "-2");
    EXPECT_EQ(value.ceil().to_string(), "-1");
    EXPECT_EQ(dec("12.00").floor().to_string(), "12");
}

struct RescaleCase {
    std::string_view name, input;
    std::uint32_t scale;
    RoundingStrategy strategy;
    std::string_view expected;
};

constexpr RescaleCase rescale_cases[] = {
    {"pads_zeros", "1.5", 3, RoundingStrategy::HalfAwayFromZero, "1.500"},
    {"cuts_below_half", "1.2345", 2, RoundingStrategy::HalfAwayFromZero, "1.23"},
    {"cuts_tie_away", "1.235", 2, RoundingStrategy::HalfAwayFromZero, "1.24"},
    {"cuts_toward_zero", "0.0019", 3, RoundingStrategy::TowardZero, "0.001"},
    {"dust_to_zero", "0.0004", 3, RoundingStrategy::TowardZero, "0.000"},
    {"zero_gains_places", "0", 4, RoundingStrategy::HalfEven, "0.0000"},
    {"scale_capped_at_28", "1", 40, RoundingStrategy::HalfEven, "1.0000000000000000000000000000"},
    {"no_room_for_places", kMax, 2, RoundingStrategy::HalfEven, kMax},
    {"room_for_one_place", "7922816251426433759354395033", 5, RoundingStrategy::HalfEven,
     "7922816251426433759354395033.0"},
};

class DecimalRescale : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(DecimalRescale, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(dec(c.input).rescale(c.scale, c.strategy).to_string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Decimal, DecimalRescale, ::testing::ValuesIn(rescale_cases), case_name<RescaleCase>);

struct SignificantCase {
    std::string_view name, input;
    std::uint32_t digits;
    RoundingStrategy strategy;
    std::string_view expected;  // "none" when refused
};

constexpr SignificantCase significant_cases[] = {
    {"integer_digits_count", "123456.7", 5, RoundingStrategy::Ceiling, "123460"},
    {"negative_toward_minus_infinity", "-123456.7", 5, RoundingStrategy::Floor, "-123460"},
    {"fraction_rounded", "65759.2605", 5, RoundingStrategy::Ceiling, "65760"},
    {"already_short_enough", "2.4875", 5, RoundingStrategy::Floor, "2.4875"},
    {"leading_zeros_do_not_count", "0.000123456", 3, RoundingStrategy::HalfEven, "0.000123"},
    {"carry_adds_a_digit", "99999.9", 5, RoundingStrategy::HalfAwayFromZero, "100000"},
    {"carry_past_the_largest", kMax, 1, RoundingStrategy::Ceiling, "none"},
    {"no_digits", "1.5", 0, RoundingStrategy::HalfEven, "none"},
};

class DecimalSignificant : public ::testing::TestWithParam<SignificantCase> {};

TEST_P(DecimalSignificant, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(text_of(dec(c.input).round_sf(c.digits, c.strategy)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Decimal, DecimalSignificant, ::testing::ValuesIn(significant_cases),
                         case_name<SignificantCase>);

struct NormalizeCase {
    std::string_view input, expected;
};

TEST(DecimalNormalize, StripsTrailingZerosOnly) {
    constexpr NormalizeCase cases[] = {
        {"1.500", "1.5"},       {"10.00", "10"},    {"0.00100000", "0.001"},
        {"0.00000000", "0"},    {"-2.000", "-2"},   {"100", "100"},
        {"18446744073709551616.000", "18446744073709551616"},
        {"79228162514264337.593543950330", "79228162514264337.59354395033"},
    };
    for (const auto& c : cases) EXPECT_EQ(dec(c.input).normalize().to_string(), c.expected) << c.input;
}

// ---------------------------------------------------------------- arithmetic

enum class Op { Add, Sub, Mul, Div, Rem };

struct ArithmeticCase {
    std::string_view name;
    Op op;
    std::string_view a, b, expected;  // "none" when refused
};

constexpr ArithmeticCase arithmetic_cases[] = {
    {"add_keeps_larger_scale", Op::Add, "1.5", "1.50", "3.00"},
    {"add_exact_tenths", Op::Add, "0.1", "0.2", "0.3"},
    {"add_to_zero_is_positive", Op::Add, "-1", "1.00", "0.00"},
    {"add_opposite_signs", Op::Add, "-5.25", "2", "-3.25"},
    {"add_scale_28_to_one", Op::Add, kTiny, "1", "1.0000000000000000000000000001"},
    {"add_rounds_to_fit", Op::Add, kTiny, "10", "10.000000000000000000000000000"},
    {"add_wide_gap_rounds_away_tiny", Op::Add, kTiny, kMax, kMax},
    {"add_wide_gap_opposite_signs", Op::Add, "-0.0000000000000000000000000001", "1", "0.9999999999999999999999999999"},
    {"add_below_half_kept", Op::Add, kMax, "0.4", kMax},
    {"add_tie_carries_out", Op::Add, kMax, "0.5", "none"},
    {"add_overflow", Op::Add, kMax, "1", "none"},
    {"add_negative_overflow", Op::Add, "-79228162514264337593543950335", "-1", "none"},
    {"sub_borrows", Op::Sub, "1", "0.01", "0.99"},
    {"sub_below_zero", Op::Sub, "0", "3", "-3"},
    {"sub_negatives", Op::Sub, "-5", "5", "-10"},
    {"sub_equal_is_zero", Op::Sub, "1.50", "1.5", "0.00"},
    {"sub_overflow", Op::Sub, "-79228162514264337593543950335", "1", "none"},
    {"mul_scales_add", Op::Mul, "1.5", "2", "3.0"},
    {"mul_signs", Op::Mul, "-0.5", "0.5", "-0.25"},
    {"mul_zero_is_positive", Op::Mul, "0.00", "-5", "0.00"},
    {"mul_price_by_size", Op::Mul, "27123.45", "0.00001234", "0.3347033730"},
    {"mul_scale_28_exact", Op::Mul, "0.00000000000001", "0.00000000000001", kTiny},
    {"mul_beyond_scale_28_is_zero", Op::Mul, "0.000000000000001", "0.000000000000001", "0.0000000000000000000000000000"},
    {"mul_scale_29_tie_up", Op::Mul, "0.0000000000000015", "0.0000000000001", "0.0000000000000000000000000002"},
    {"mul_scale_29_tie_down", Op::Mul, "0.0000000000000025", "0.0000000000001", "0.0000000000000000000000000002"},
    {"mul_64_bit_operands", Op::Mul, "4294967296", "4294967296", "18446744073709551616"},
    {"mul_wide_operand", Op::Mul, "18446744073709551616", "2", "36893488147419103232"},
    {"mul_wide_product_rounded", Op::Mul, kMax, "0.5", "39614081257132168796771975168"},
    {"mul_fraction_of_wide", Op::Mul, "1234567890123456789.0123456789", "1.5", "1851851835185185183.5185185184"},
    {"mul_overflow", Op::Mul, kMax, "2", "none"},
    {"mul_negative_overflow", Op::Mul, kMax, "-2", "none"},
    {"mul_wide_overflow", Op::Mul, "1000000000000000.5", "1000000000000000.5", "none"},
    {"div_third", Op::Div, "1", "3", "0.3333333333333333333333333333"},
    {"div_two_thirds_rounds", Op::Div, "2", "3", "0.6666666666666666666666666667"},
    {"div_seventh", Op::Div, "1", "7", "0.1428571428571428571428571429"},
    {"div_uses_29_digits", Op::Div, "10", "3", "3.3333333333333333333333333333"},
    {"div_large_quotient", Op::Div, "1000000", "3", "333333.33333333333333333333333"},
    {"div_negative", Op::Div, "-1", "3", "-0.3333333333333333333333333333"},
    {"div_keeps_dividend_scale", Op::Div, "1.00", "2", "0.50"},
    {"div_exact_quarter", Op::Div, "1", "4", "0.25"},
    {"div_by_step", Op::Div, "12.37", "0.05", "247.4"},
    {"div_by_fraction", Op::Div, "6", "-0.5", "-12"},
    {"div_whole", Op::Div, "-6", "2", "-3"},
    {"div_zero_dividend", Op::Div, "0", "5", "0"},
    {"div_tiny_to_zero", Op::Div, kTiny, "3", "0.0000000000000000000000000000"},
    {"div_largest_by_three", Op::Div, kMax, "3", "26409387504754779197847983445"},
    {"div_carry_drops_a_place", Op::Div, "55459713759985036315480765235", "7", "7922816251426433759354395034"},
    {"div_by_zero", Op::Div, "1", "0", "none"},
    {"div_by_zero_with_scale", Op::Div, "1", "0.000", "none"},
    {"div_overflow", Op::Div, kMax, "0.1", "none"},
    {"rem_whole", Op::Rem, "7", "3", "1"},
    {"rem_sign_of_dividend", Op::Rem, "-7", "3", "-1"},
    {"rem_divisor_sign_ignored", Op::Rem, "7", "-3", "1"},
    {"rem_fraction", Op::Rem, "7.5", "2", "1.5"},
    {"rem_by_step", Op::Rem, "12.37", "0.05", "0.02"},
    {"rem_finer_divisor", Op::Rem, "1", "0.3", "0.1"},
    {"rem_multiple_is_zero", Op::Rem, "1.5", "0.5", "0.0"},
    {"rem_divisor_beyond_dividend", Op::Rem, kTiny, kMax, kTiny},
    {"rem_largest_by_tiny", Op::Rem, kMax, "0.0000000000000000000000000011", "0.0000000000000000000000000008"},
    {"rem_by_zero", Op::Rem, "5", "0", "none"},
};

std::optional<Decimal> apply(Op op, const Decimal& a, const Decimal& b) {
    switch (op) {
        case Op::Add: return a.checked_add(b);
        case Op::Sub: return a.checked_sub(b);
        case Op::Mul: return a.checked_mul(b);
        case Op::Div: return a.checked_div(b);
        case Op::Rem: return a.checked_rem(b);
    }
    return std::nullopt;
}

class DecimalArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(DecimalArithmetic, MatchesTable) {
    const auto& c = GetParam();
    const auto got = apply(c.op, dec(c.a), dec(c.b));
    EXPECT_EQ(text_of(got), c.expected);
    if (got && got->is_zero()) {
        EXPECT_FALSE(got->is_sign_negative());
    }
}

INSTANTIATE_TEST_SUITE_P(Decimal, DecimalArithmetic, ::testing::ValuesIn(arithmetic_cases),
                         case_name<ArithmeticCase>);

// Small operands at every pair of scales against exact 128-bit integer
// arithmetic: catches alignment, carry and sign slips the table misses.
TEST(DecimalArithmetic, AgreesWithIntegerArithmetic) {
    using quelt_core::util::Int128;
    std::mt19937_64 random(777);
    std::uniform_int_distribution<std::int64_t> mantissa(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
    std::uniform_int_distribution<std::uint32_t> scale(0, 12);
    auto pow10 = [](std::uint32_t n) {
        Int128 p = 1;
        while (n-- > 0) p *= 10;
        return p;
    };
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t ma = mantissa(random), mb = mantissa(random);
        const std::uint32_t sa = scale(random), sb = scale(random);
        const Decimal a = *Decimal::from_scaled(ma, sa), b = *Decimal::from_scaled(mb, sb);
        const std::uint32_t s = std::max(sa, sb);
        const Int128 aligned_a = Int128{ma} * pow10(s - sa), aligned_b = Int128{mb} * pow10(s - sb);
        EXPECT_EQ(a.checked_add(b), Decimal::from_scaled(aligned_a + aligned_b, s));
        EXPECT_EQ(a.checked_sub(b)->mantissa(), aligned_a - aligned_b);
        EXPECT_EQ(a.checked_sub(b)->scale(), s);
        const auto product = a.checked_mul(b);
        EXPECT_EQ(product->mantissa(), Int128{ma} * mb);
        EXPECT_EQ(product->scale(), sa + sb);
        if (mb != 0) {
            const auto remainder = a.checked_rem(b);
            EXPECT_EQ(remainder->mantissa(), aligned_a % aligned_b);
            EXPECT_EQ(Decimal::compare(remainder->abs(), b.abs()), -1);
        }
        EXPECT_EQ(Decimal::compare(a, b), (aligned_a > aligned_b) - (aligned_a < aligned_b));
    }
}

TEST(DecimalArithmetic, OperatorsSaturateInsteadOfFailing) {
    const Decimal max = Decimal::max_value(), min = Decimal::min_value(), one{1};
    EXPECT_EQ(max.to_string(), kMax);
    EXPECT_EQ((max + one).to_string(), kMax);
    EXPECT_EQ((min - one), min);
    EXPECT_EQ(max * Decimal{-2}, min);
    EXPECT_EQ((dec("1.5") + dec("2.25")).to_string(), "3.75");
    Decimal total = dec("10");
    total -= dec("0.5");
    total *= dec("2");
    total += dec("0.01");
    EXPECT_EQ(total.to_string(), "19.01");
}

TEST(DecimalArithmetic, NegationAndAbsolute) {
    EXPECT_EQ((-dec("1.50")).to_string(), "-1.50");
    EXPECT_EQ((-dec("-1.50")).to_string(), "1.50");
    EXPECT_FALSE((-Decimal{}).is_sign_negative());
    EXPECT_FALSE((-dec("0.00")).is_sign_negative());
    EXPECT_EQ(dec("-2.5").abs().to_string(), "2.5");
}

// ---------------------------------------------------------------- conversions

TEST(DecimalConversion, Integers) {
    EXPECT_EQ(Decimal{std::numeric_limits<std::int64_t>::min()}.to_string(), "-9223372036854775808");
    EXPECT_EQ(Decimal{std::numeric_limits<std::uint64_t>::max()}.to_string(), "18446744073709551615");
    EXPECT_EQ(Decimal{-3}.to_string(), "-3");
    static_assert(Decimal{7}.scale() == 0 && !std::is_convertible_v<int, Decimal>);

    struct IntegerCase {
        std::string_view input;
        std::optional<std::int64_t> i64;
        std::optional<std::uint64_t> u64;
    };
    constexpr auto i64_max = std::numeric_limits<std::int64_t>::max();
    constexpr auto i64_min = std::numeric_limits<std::int64_t>::min();
    constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
    const IntegerCase cases[] = {
        {"12.99", 12, 12},
        {"-12.99", -12, std::nullopt},
        {"-0.5", 0, 0},
        {"9223372036854775807.9", i64_max, 9223372036854775807u},
        {"-9223372036854775808.9", i64_min, std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808u},
        {"18446744073709551615.99", std::nullopt, u64_max},
        {"18446744073709551616", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dec(c.input).to_i64(), c.i64) << c.input;
        EXPECT_EQ(dec(c.input).to_u64(), c.u64) << c.input;
    }
}

TEST(DecimalConversion, FromScaled) {
    using quelt_core::util::Int128;
    EXPECT_EQ(text_of(Decimal::from_scaled(1, 8)), "0.00000001");
    EXPECT_EQ(text_of(Decimal::from_scaled(-123450, 4)), "-12.3450");
    EXPECT_EQ(text_of(Decimal::from_scaled(dec(kMax).mantissa(), 0)), kMax);
    EXPECT_EQ(text_of(Decimal::from_scaled(-(Int128{1} << 96), 0)), "none");
    EXPECT_EQ(text_of(Decimal::from_scaled(1, 29)), "none");
}

struct ToDoubleCase {
    std::string_view input;
    double expected;
    bool exact;  // else within a few units in the last place
};

TEST(DecimalConversion, ToDouble) {
    constexpr ToDoubleCase cases[] = {
        {"0.1", 0.1, true},
        {"1.50", 1.5, true},
        {"-27123.45", -27123.45, true},
        {"0.00001234", 0.00001234, true},
        {"123456789.123456789", 123456789.123456789, true},
        {"79228162514264337593543950335", 79228162514264337593543950335.0, true},
        {"-0", 0.0, true},
        {"0.0000000000000000000000000001", 1e-28, false},
        {"-7.9228162514264337593543950335", -7.9228162514264337593543950335, false},
    };
    for (const auto& c : cases) {
        if (c.exact) {
            EXPECT_EQ(dec(c.input).to_f64(), c.expected) << c.input;
        } else {
            EXPECT_DOUBLE_EQ(dec(c.input).to_f64(), c.expected) << c.input;
        }
    }
}

// The nearest double, as the C library reads the same text; the cases were
// one or two units in the last place off when the integer and the fraction
// were converted apart.
TEST(DecimalConversion, ToDoubleIsTheNearestDouble) {
    auto expect_nearest = [](const Decimal& d) {
        const std::string text = d.to_string();
        EXPECT_EQ(d.to_f64(), std::strtod(text.c_str(), nullptr)) << text;
    };
    constexpr std::string_view known[] = {"0.00000073169764747261018", "-0.00000005871164764229027",
                                          "0.0000000000005080302638392143", "0.0000000000558238113021936",
                                          kMax, kTiny};
    for (const auto text : known) {
        expect_nearest(dec(text));
    }
    std::mt19937_64 random(4242);
    for (int i = 0; i < 100000; ++i) {
        const auto m = static_cast<quelt_core::util::Int128>(random() >> (random() % 64));
        const auto wide = (m << (random() % 32)) % (quelt_core::util::Int128{1} << 96);
        const auto d = Decimal::from_scaled(random() % 2 ? wide : -wide, static_cast<std::uint32_t>(random() % 29));
        ASSERT_TRUE(d.has_value());
        expect_nearest(*d);
        if (::testing::Test::HasFailure()) break;
    }
}

struct FromDoubleCase {
    double input;
    std::string_view expected;
};

TEST(DecimalConversion, FromDoubleTakesShortestText) {
    const FromDoubleCase cases[] = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e-7, "0.0000001"},
        {1e22, "10000000000000000000000"},
        {123456.0, "123456"},
        {-0.0, "0"},
        {1e-30, "0.0000000000000000000000000000"},
        {1e29, "none"},
        {std::numeric_limits<double>::quiet_NaN(), "none"},
        {std::numeric_limits<double>::infinity(), "none"},
        {-std::numeric_limits<double>::infinity(), "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(Decimal::from_f64(c.input)), c.expected) << c.input;
}

// ---------------------------------------------------------------- words

struct WordsCase {
    std::string_view input;
    std::uint32_t lo, mid, hi, flags;
};

TEST(DecimalWords, LayoutOfMantissaAndFlags) {
    constexpr WordsCase cases[] = {
        {"-1.5", 15, 0, 0, 0x8001'0000u},
        {"4294967297.005", 1005, 1000, 0, 0x0003'0000u},
        {"18446744073709551616", 0, 0, 1, 0},
        {kMax, 0xFFFF'FFFFu, 0xFFFF'FFFFu, 0xFFFF'FFFFu, 0},
        {"-0.0000000000000000000000000001", 1, 0, 0, 0x801C'0000u},
    };
    for (const auto& c : cases) {
        const Decimal d = dec(c.input);
        EXPECT_EQ(d.lo(), c.lo) << c.input;
        EXPECT_EQ(d.mid(), c.mid) << c.input;
        EXPECT_EQ(d.hi(), c.hi) << c.input;
        EXPECT_EQ(d.flags(), c.flags) << c.input;
        const auto back = Decimal::from_words(c.lo, c.mid, c.hi, c.flags);
        ASSERT_TRUE(back.has_value()) << c.input;
        EXPECT_EQ(back->to_string(), c.input);
    }
}

TEST(DecimalWords, FromWordsRefusesUnknownFlags) {
    EXPECT_FALSE(Decimal::from_words(1, 0, 0, 0x0000'0001u));    // bit outside scale and sign
    EXPECT_FALSE(Decimal::from_words(1, 0, 0, 0x001D'0000u));    // scale 29
    EXPECT_FALSE(Decimal::from_words(1, 0, 0, 0x4000'0000u));
    const auto zero = Decimal::from_words(0, 0, 0, 0x8002'0000u);  // negative zero is zero
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->to_string(), "0.00");
    EXPECT_FALSE(zero->is_sign_negative());
}

// Fingerprints feed the normalised words: a rewrite with more trailing zeros
// must give the same words, a different number different ones.
TEST(DecimalWords, NormalisedWordsIgnoreTrailingZeros) {
    const Decimal a = dec("1.50").normalize(), b = dec("1.5").normalize(), zero = dec("-0.000").normalize();
    EXPECT_EQ(a.flags(), 0x0001'0000u);
    EXPECT_EQ(std::tuple(a.lo(), a.mid(), a.hi(), a.flags()), std::tuple(b.lo(), b.mid(), b.hi(), b.flags()));
    EXPECT_EQ(std::tuple(zero.lo(), zero.mid(), zero.hi(), zero.flags()), std::tuple(0u, 0u, 0u, 0u));
    EXPECT_NE(dec("-1.5").normalize().flags(), a.flags());
}

TEST(DecimalWords, ValueType) {
    static_assert(sizeof(Decimal) == 16);
    static_assert(std::is_trivially_copyable_v<Decimal>);
    constexpr Decimal zero;
    static_assert(zero.is_zero() && zero.scale() == 0 && zero.flags() == 0);
}

}  // namespace
