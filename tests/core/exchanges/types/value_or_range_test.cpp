#include "core/exchanges/types/value_or_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/debug_text.h"
#include "core/codec/msgpack.h"

namespace {

using quelt_core::exchanges::types::ValueOrRange;
namespace types = quelt_core::exchanges::types;
namespace vor = quelt_core::exchanges::types::value_or_range;

struct PositiveCase {
    std::string_view name;
    bool range;
    std::string_view first, second;  // second only for a range
    std::string_view expected;       // Debug text of the result, "None" when refused
};

constexpr PositiveCase positive_cases[] = {
    {"single_zero", false, "0", "", "None"},
    {"single_zero_with_scale", false, "0.000", "", "None"},
    {"single_tiny", false, "0.0001", "", "Some(Single(0.0001))"},
    {"single_negative", false, "-5", "", "None"},
    {"single_empty", false, "", "", "None"},
    {"single_not_a_number", false, "abc", "", "None"},
    {"range_wrong_order_not_swapped", true, "5", "3", "None"},
    {"range_equal_ends", true, "3", "3", "Some(Range(3, 3))"},
    {"range_zero_lower", true, "0", "5", "None"},
    {"range_negative_lower", true, "-1", "5", "None"},
    {"range_upper_not_a_number", true, "1", "x", "None"},
    {"range_lower_not_a_number", true, "x", "5", "None"},
    {"range_empty_upper", true, "1", "", "None"},
    {"range_equal_across_scales", true, "1.0", "1", "Some(Range(1.0, 1))"},
    {"range_keeps_roles", true, "0.5", "20", "Some(Range(0.5, 20))"},
};

class PositiveValueOrRange : public ::testing::TestWithParam<PositiveCase> {};

TEST_P(PositiveValueOrRange, MatchesTable) {
    const auto& c = GetParam();
    const ValueOrRange amount = c.range ? ValueOrRange{vor::Range{std::string(c.first), std::string(c.second)}}
                                        : ValueOrRange{vor::Single{std::string(c.first)}};
    EXPECT_EQ(quelt_core::codec::debug_text(types::parse_positive_value_or_range(amount)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Amount, PositiveValueOrRange, ::testing::ValuesIn(positive_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Single is stored as a newtype and Range as a pair of texts, and the texts
// are kept as typed, unchecked.
TEST(ValueOrRangeStoredForm, WritesVariantKindsAndKeepsTexts) {
    const std::vector<ValueOrRange> amounts{vor::Single{"10"}, vor::Range{"5", "20"}};
    const auto packed = quelt_core::codec::to_msgpack(amounts);
    ASSERT_TRUE(packed.has_value());
    const std::vector<std::uint8_t> expected{0x92, 0x81, 0xA6, 'S', 'i', 'n', 'g', 'l', 'e', 0xA2, '1',  '0',
                                             0x81, 0xA5, 'R',  'a', 'n', 'g', 'e', 0x92, 0xA1, '5', 0xA2, '2', '0'};
    EXPECT_EQ(*packed, expected);

    const std::vector<ValueOrRange> odd{vor::Single{""}, vor::Range{"20", "abc"}};
    const auto odd_packed = quelt_core::codec::to_msgpack(odd);
    ASSERT_TRUE(odd_packed.has_value());
    const auto back = quelt_core::codec::from_msgpack<std::vector<ValueOrRange>>(
        std::span<const std::uint8_t>(odd_packed->data(), odd_packed->size()));
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, odd);
}

}  // namespace
