// tests/core/price_alerts/price_levels_test.cpp
#include "core/price_alerts/price_levels.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/ron.h"

namespace {

using namespace quelt_core::price_alerts;
using quelt_core::util::Decimal;

Decimal dec(std::string_view text) { return Decimal::parse(text).value_or(Decimal{}); }

PriceLevel level(std::string_view price, CrossDirection direction) { return {dec(price), direction, {}, false}; }

constexpr auto above = CrossDirection::Above;
constexpr auto below = CrossDirection::Below;

struct CrossCase {
    std::string_view name;
    std::vector<PriceLevel> alerts;
    std::string_view previous;
    std::string_view current;
    bool crossed;
};

const std::vector<CrossCase> cross_cases = {
    {"RiseOntoAboveLevel", {level("100", above)}, "99", "100", true},
    {"RiseThroughAboveLevel", {level("100", above)}, "99", "101", true},
    {"RiseFromAboveLevelDoesNotFire", {level("100", above)}, "100", "101", false},
    {"RiseBelowAboveLevel", {level("100", above)}, "98", "99.99", false},
    {"FallThroughAboveLevelDoesNotFire", {level("100", above)}, "101", "99", false},
    {"FallOntoBelowLevel", {level("100", below)}, "101", "100", true},
    {"FallThroughBelowLevel", {level("100", below)}, "101", "99", true},
    {"FallFromBelowLevelDoesNotFire", {level("100", below)}, "100", "99", false},
    {"RiseThroughBelowLevelDoesNotFire", {level("100", below)}, "99", "101", false},
    {"ScaleDoesNotMatter", {level("100.00", above)}, "99.5", "100.0", true},
    {"LaterAlertOfTheListFires", {level("90", above), level("95", below), level("100", above)}, "99", "100", true},
    {"NoAlerts", {}, "99", "100", false},
};

class PriceLevelCrossing : public ::testing::TestWithParam<CrossCase> {};

TEST_P(PriceLevelCrossing, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(any_level_crossed(c.alerts, dec(c.previous), dec(c.current)), c.crossed);
}

INSTANTIATE_TEST_SUITE_P(PriceAlerts, PriceLevelCrossing, ::testing::ValuesIn(cross_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedPriceLevels, LooksUpTheSymbolByExactBytesAndIsReplacedWhole) {
    SharedPriceLevels shared;
    EXPECT_FALSE(shared.crossed("BTCUSDT", dec("99"), dec("100")));

    PriceLevels levels;
    levels.levels["BTCUSDT"] = {level("100", above)};
    shared.replace(levels);
    EXPECT_TRUE(shared.crossed("BTCUSDT", dec("99"), dec("100")));
    EXPECT_FALSE(shared.crossed("btcusdt", dec("99"), dec("100")));
    EXPECT_FALSE(shared.crossed("BTCUSDT ", dec("99"), dec("100")));
    EXPECT_EQ(shared.snapshot(), levels);

    PriceLevels other;
    other.levels["ETHUSDT"] = {level("100", above)};
    shared.replace(other);
    EXPECT_FALSE(shared.crossed("BTCUSDT", dec("99"), dec("100")));
    EXPECT_TRUE(shared.crossed("ETHUSDT", dec("99"), dec("100")));
}

// The alerts file is read back as written: an absent note stays absent and
// an empty one stays empty, and the order of a symbol's alerts is kept.
TEST(PriceLevels, RoundTripsThroughTheStoredForm) {
    PriceLevels levels;
    levels.levels["BTCUSDT"] = {{dec("101.50"), below, std::string{}, true}, {dec("99"), above, {}, false}};
    levels.levels["ETHUSDT"] = {{dec("3000"), above, std::string{"breakout"}, false}};

    const auto text = quelt_core::codec::to_ron_pretty(levels);
    ASSERT_TRUE(text.has_value());
    const auto back = quelt_core::codec::from_ron<PriceLevels>(*text);
    ASSERT_TRUE(back.has_value()) << *text;
    EXPECT_EQ(*back, levels);
    EXPECT_EQ(back->levels.at("BTCUSDT")[0].price.to_string(), "101.50");
}

}  // namespace
