#include "terminal/gui/widget/volume_label.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quelt_core::exchanges::types::ValueOrRange;
using quelt_core::order_book::CurrencyType;
using quelt_core::storage::config::Language;
using quelt_terminal::gui::widget::VolumeUnit;
using quelt_terminal::gui::widget::VolumeUnitChosen;
namespace widget = quelt_terminal::gui::widget;
namespace vor = quelt_core::exchanges::types::value_or_range;

struct VolumeCase {
    std::string_view name;
    // A range when `upper` is set, a single value otherwise.
    std::string_view lower;
    std::optional<std::string_view> upper;
    std::vector<std::string> shown;
    bool invalid = false;
    CurrencyType currency_type = CurrencyType::Quote;
    VolumeUnit selected = VolumeUnit::Usd;
    Language language = Language::English;
    std::string_view label = "Volume:";
};

const VolumeCase volume_cases[] = {
    {.name = "single_grouped_in_usd", .lower = "1500", .shown = {"1 500"}},
    {.name = "russian_label", .lower = "25", .shown = {"25"}, .language = Language::Russian, .label = "Объём:"},
    {.name = "base_shows_coin", .lower = "0.5", .shown = {"0.5"}, .currency_type = CurrencyType::Base,
     .selected = VolumeUnit::Coin},
    {.name = "lots_shows_coin", .lower = "3", .shown = {"3"}, .currency_type = CurrencyType::Lots,
     .selected = VolumeUnit::Coin},
    {.name = "zero_marked", .lower = "0", .shown = {"0"}, .invalid = true},
    {.name = "not_a_number_marked_and_shown", .lower = "12a34", .shown = {"12 a34"}, .invalid = true},
    {.name = "empty_not_checked", .lower = "", .shown = {""}},
    {.name = "range_grouped", .lower = "1000", .upper = "2500.75", .shown = {"1 000", "2 500.75"}},
    {.name = "range_wrong_order_marked", .lower = "5", .upper = "3", .shown = {"5", "3"}, .invalid = true},
    {.name = "range_from_zero_marked", .lower = "0", .upper = "5", .shown = {"0", "5"}, .invalid = true},
    {.name = "range_both_empty_not_checked", .lower = "", .upper = "", .shown = {"", ""}},
    {.name = "range_half_entered_marked", .lower = "", .upper = "5", .shown = {"", "5"}, .invalid = true},
};

class VolumeLabelRow : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeLabelRow, MatchesTable) {
    const auto& c = GetParam();
    const ValueOrRange amount = c.upper ? ValueOrRange{vor::Range{std::string(c.lower), std::string(*c.upper)}}
                                        : ValueOrRange{vor::Single{std::string(c.lower)}};
    const auto row = widget::format_volume_label(c.currency_type, true, amount, c.language);
    EXPECT_EQ(row.label, c.label);
    EXPECT_EQ(row.amount, c.shown);
    EXPECT_EQ(row.invalid, c.invalid);
    EXPECT_EQ(row.selected, c.selected);
}

INSTANTIATE_TEST_SUITE_P(Volume, VolumeLabelRow, ::testing::ValuesIn(volume_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeUnitSelector, ListsCoinThenUsd) {
    ASSERT_EQ(widget::kVolumeUnits.size(), 2u);
    EXPECT_EQ(widget::volume_unit_text(widget::kVolumeUnits[0]), "COIN");
    EXPECT_EQ(widget::volume_unit_text(widget::kVolumeUnits[1]), "USD");
}

TEST(VolumeUnitSelector, TellsThePaneWhetherUsdWasChosen) {
    const ValueOrRange amount{vor::Single{"10"}};
    const auto choosable = widget::format_volume_label(CurrencyType::Base, true, amount, Language::English);
    EXPECT_EQ(choosable.choose(VolumeUnit::Usd), VolumeUnitChosen{true});
    EXPECT_EQ(choosable.choose(VolumeUnit::Coin), VolumeUnitChosen{false});

    const auto fixed = widget::format_volume_label(CurrencyType::Quote, false, amount, Language::English);
    EXPECT_EQ(fixed.choose(VolumeUnit::Usd), std::nullopt);
    EXPECT_EQ(fixed.choose(VolumeUnit::Coin), std::nullopt);
}

}  // namespace
