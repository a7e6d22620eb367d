#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/exchanges/types/stored_form_test_support.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/value_or_range.h"
#include "core/order_book/order_book_config.h"
#include "core/storage/config/density_marks.h"
#include "core/storage/config/drawing_color.h"
#include "core/storage/config/general.h"
#include "core/storage/config/hotkeys.h"
#include "core/storage/config/pane_enums.h"
#include "core/storage/config/screener_enums.h"
#include "core/storage/config/settings_enums.h"
#include "core/storage/data/proxy.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
namespace types = quelt_core::exchanges::types;
using quelt_core::order_book::CurrencyType;
using Names = std::vector<std::string>;

// One unit enumeration seen from YAML: what its names read as (by number),
// what a number writes, and the names an unknown one is offered.
struct EnumTable {
    std::string name;
    Names accepted;  // declaration order, each alias after its variant
    std::vector<int> numbers;  // the variant each accepted name reads as
    std::function<codec::DecodeResult<int>(std::string_view)> read;
    std::function<std::string(int)> write;
};

template <class T>
EnumTable table(std::string name, Names accepted, std::vector<int> numbers = {}) {
    if (numbers.empty())
        for (int i = 0; i < int(accepted.size()); ++i) numbers.push_back(i);
    return {std::move(name), std::move(accepted), std::move(numbers),
            [](std::string_view text) -> codec::DecodeResult<int> {
                auto r = codec::from_yaml<T>(text);
                if (!r) return std::unexpected(r.error());
                return static_cast<int>(*r);
            },
            [](int i) { return codec::to_yaml(static_cast<T>(i)).value(); }};
}

std::vector<EnumTable> enum_tables() {
    return {
        table<CurrencyType>("CurrencyType", {"Base", "Quote", "Lots"}),
        table<quelt_core::storage::data::ProxyScheme>("ProxyScheme", {"Http", "Socks5"}),
        table<config::LineStyle>("LineStyle", {"Solid", "Dashed", "Dotted"}),
        table<config::ThemedColor>("ThemedColor",
                                   {"Text", "Positive", "Negative", "Highlight", "Axis", "CrosshairLine"}),
        table<config::SettingsModalType>("SettingsModalType",
                                         {"General", "Connections", "Proxy", "OrderBook", "Prints", "Cluster",
                                          "Chart", "Hotkeys", "ThemeColors", "Sounds", "Trading", "Scale", "View",
                                          "Referral", "Functions", "Cloud"}),
        table<config::SmartConnMode>("SmartConnMode", {"Split", "Queue"}),
        table<config::Language>("Language", {"English", "Russian"}),
        table<config::TfAlarmInterval>("TfAlarmInterval", {"M15", "M30", "H1", "H4"}),
        table<config::TickRate>("TickRate", {"Hz30", "Hz60", "Hz120"}),
        table<config::KeyType>("KeyType", {"Named", "Physical"}),
        table<config::HotkeysGroup>("HotkeysGroup", {"Common", "Tab", "Pane", "OrderBook", "Chart"}),
        table<config::SmlOrderType>("SmlOrderType", {"Limit", "Market"}),
        table<config::UserOrderTextAlign>("UserOrderTextAlign", {"Center", "Left", "Right"}, {0, 0, 1}),
        table<config::ArbitrageDirection>("ArbitrageDirection", {"Buy", "Sell"}),
        table<config::ViewMode>("ViewMode", {"Trades", "Balance"}),
        table<config::ColumnId>("ColumnId",
                                {"Time", "Source", "Symbol", "Exchange", "Tags", "Spread", "Volume", "Pnl"}),
        table<types::Market>("Market", {"spot", "futures"}),
        table<config::Side>("Side", {"bid", "ask"}),
        table<config::DensityStatus>("DensityStatus", {"alive", "reduced", "dead"}),
        table<config::FilterMark>("FilterMark", {"neutral", "include", "exclude"}),
        table<config::TabHotkey>("TabHotkey", {"New", "Next", "Prev", "Rename", "Close", "ToggleHeader"}),
        table<config::CommonHotkey>("CommonHotkey", {"CenterOrderBooks", "CancelAllAllWindows", "CloseAllAllWindows",
                                                     "CopyTicker", "PasteTicker", "EqualizePaneWidths"}),
        table<config::PaneHotkey>("PaneHotkey",
                                  {"SplitPaneHorizontally", "SplitPaneVertically", "MaximizeRestore", "Close"}),
        table<config::ChartHotkey>("ChartHotkey",
                                   {"TimeFrame1m", "TimeFrame5m", "TimeFrame15m", "TimeFrame30m", "TimeFrame1h",
                                    "TimeFrame4h", "TimeFrame1d", "TimeFrameNext", "TimeFramePrev", "ToggleVolume"}),
        table<config::OrderBookHotkey>(
            "OrderBookHotkey",
            {"BuyMarket",           "SellMarket",         "BuyLimitBestBid",         "SellLimitBestAsk",
             "BuyLimitBeforeBestBid", "SellLimitBeforeBestAsk", "ReversePosition",     "CancelLastOrder",
             "CancelAllOpenOrders", "PlaceClosingPositionOrder", "ClosePosition",     "PlaceStopLossMarket",
             "PlaceStopLimit",      "PlaceStopMarket",    "PlaceTrailingStop",       "CancelAllSlTp",
             "Scaling",             "ScaleUp",            "ScaleDown",               "ScaleUp100x",
             "ScaleDown100x",       "VolumeFillRegulator", "ToggleCluster",          "ResetInstrument",
             "AddLevel",            "AddSignalLevel",     "ClearLevels",             "ClearLevel",
             "ClearSignalLevel",    "PlaceTakeProfitMarket", "ToggleDynamicRuler",   "ToggleLevel",
             "ToggleSignalLevel",   "ToggleSml"}),
        table<types::ExchangeName>("ExchangeName",
                                   {"Alor",   "Aster",  "Binance", "BingX",   "Bitget",      "Bitmart", "Bitrue",
                                    "Bitunix", "Blofin", "Bybit",  "Coinex",  "EdgeX",       "Gate",    "Hotcoin",
                                    "Hyperliquid", "Kucoin", "Lighter", "Mexc", "Okx",       "Phemex",  "Polymarket",
                                    "Reya",   "Toobit", "Xpbee",   "Xt"}),
        table<types::MarketType>("MarketType", {"Spot", "Futures", "Forex", "Moex"}),
        table<types::TimeUnit>("TimeUnit", {"Second", "Minute", "Hour", "Day", "Week", "Month", "Year"}),
    };
}

std::string flip_case(std::string text) {
    for (char& c : text) c = std::islower(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : char(std::tolower(c));
    return text;
}

class UnitEnumFromYaml : public ::testing::TestWithParam<EnumTable> {};

TEST_P(UnitEnumFromYaml, EveryNameAndFormReadsItsNumberAndWritesTheName) {
    const auto& t = GetParam();
    for (std::size_t i = 0; i < t.accepted.size(); ++i) {
        const auto& name = t.accepted[i];
        for (const std::string& form : {name, "'" + name + "'", "!" + name, "!" + name + " ~", "!" + name + " null"}) {
            const auto got = t.read(form);
            ASSERT_TRUE(got.has_value()) << form << ": " << got.error().to_string();
            EXPECT_EQ(*got, t.numbers[i]) << form;
        }
        // Aliases are read, never written.
        EXPECT_EQ(t.write(t.numbers[i]), t.accepted[std::size_t(
                                             std::ranges::find(t.numbers, t.numbers[i]) - t.numbers.begin())] + "\n");
        const auto tagged_text = t.read("!" + name + " 1");
        ASSERT_FALSE(tagged_text.has_value()) << name;
        EXPECT_EQ(tagged_text.error().kind, K::invalid_type);
        const auto quoted_empty = t.read("!" + name + " ''");
        ASSERT_FALSE(quoted_empty.has_value()) << name;
        EXPECT_EQ(quoted_empty.error().kind, K::invalid_type);
    }
    for (const std::string& wrong : {flip_case(t.accepted[0]), t.accepted[0] + " ", std::string("Nope")}) {
        const auto got = t.read("'" + wrong + "'");
        ASSERT_FALSE(got.has_value()) << wrong;
        EXPECT_EQ(got.error().kind, K::unknown_variant) << got.error().to_string();
        EXPECT_EQ(got.error().key, wrong);
        EXPECT_EQ(got.error().alternatives, t.accepted);
    }
    const auto untagged = t.read("[" + t.accepted[0] + "]");
    ASSERT_FALSE(untagged.has_value());
    EXPECT_EQ(untagged.error().kind, K::invalid_type) << untagged.error().to_string();
}

INSTANTIATE_TEST_SUITE_P(Settings, UnitEnumFromYaml, ::testing::ValuesIn(enum_tables()),
                         [](const auto& info) { return info.param.name; });

const ReadCase<CurrencyType> currency_cases[] = {
    {"core_schema_tag_stays_plain", E::yaml, "!!str Quote", CurrencyType::Quote},
    {"double_quoted", E::yaml, "\"Lots\"", CurrencyType::Lots},
    {"tagged_upper_null", E::yaml, "!Quote NULL", CurrencyType::Quote},
    {"tagged_mapping", E::yaml, "!Quote {a: 1}", {}, K::invalid_type, "unit variant"},
    {"block_scalar_keeps_newline", E::yaml, "|\n  Quote\n", {}, K::unknown_variant, "Quote\n"},
    {"empty_document", E::yaml, "", {}, K::unknown_variant, ""},
};

class ReadCurrencyType : public ::testing::TestWithParam<ReadCase<CurrencyType>> {};
TEST_P(ReadCurrencyType, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadCurrencyType, ::testing::ValuesIn(currency_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCurrencyType, AnAliasReadsAsTheAnchoredName) {
    using List = std::vector<CurrencyType>;
    EXPECT_EQ(codec::from_yaml<List>("[&unit Lots, *unit, !Base ~]").value(),
              (List{CurrencyType::Lots, CurrencyType::Lots, CurrencyType::Base}));
}

namespace vor = types::value_or_range;
const std::string range_pair = "tuple variant ValueOrRange::Range with 2 elements";

const ReadCase<types::ValueOrRange> value_or_range_cases[] = {
    {"single_quoted_text", E::yaml, "!Single '1'", types::ValueOrRange{vor::Single{"1"}}},
    {"range_empty", E::yaml, "!Range", {}, K::invalid_length, range_pair, 0},
    {"range_of_one", E::yaml, "!Range ['1']", {}, K::invalid_length, range_pair, 1},
    {"plain_number", E::yaml, "1", {}, K::unknown_variant, "1", 0, {"Single", "Range"}},
    {"plain_range_name", E::yaml, "Range", {}, K::invalid_type, "tuple variant"},
};

class ReadValueOrRangeForms : public ::testing::TestWithParam<ReadCase<types::ValueOrRange>> {};
TEST_P(ReadValueOrRangeForms, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadValueOrRangeForms, ::testing::ValuesIn(value_or_range_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string nested_tab = "deserializing nested enum in HotkeyType::Tab from YAML is not supported yet";
const Names groups{"Common", "Tab", "Pane", "OrderBook", "Chart"};

const ReadCase<config::HotkeyType> hotkey_cases[] = {
    {"common_first", E::yaml, "!Common CenterOrderBooks", config::HotkeyType{config::CommonHotkey::CenterOrderBooks}},
    {"chart_last", E::yaml, "!Chart ToggleVolume", config::HotkeyType{config::ChartHotkey::ToggleVolume}},
    {"order_book_last", E::yaml, "!OrderBook ToggleSml", config::HotkeyType{config::OrderBookHotkey::ToggleSml}},
    {"quoted_action", E::yaml, "!Pane 'Close'", config::HotkeyType{config::PaneHotkey::Close}},
    {"empty_action", E::yaml, "!Tab", {}, K::custom, nested_tab},
    {"sequence_action", E::yaml, "!Tab [New]", {}, K::custom, nested_tab},
    {"bare_group", E::yaml, "Common", {}, K::invalid_type, "newtype variant"},
    {"unknown_group", E::yaml, "!Foo New", {}, K::unknown_variant, "Foo", 0, groups},
    {"unknown_action", E::yaml, "!Tab Foo", {}, K::unknown_variant, "Foo", 0,
     {"New", "Next", "Prev", "Rename", "Close", "ToggleHeader"}},
};

class ReadHotkeyType : public ::testing::TestWithParam<ReadCase<config::HotkeyType>> {};
TEST_P(ReadHotkeyType, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadHotkeyType, ::testing::ValuesIn(hotkey_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadHotkeyType, HeldAsGroupAndActionNumbers) {
    const auto h = codec::from_yaml<config::HotkeyType>("!Chart ToggleVolume").value();
    EXPECT_EQ(h.index(), 4u);
    EXPECT_EQ(static_cast<int>(std::get<config::hotkey_type::Chart>(h).action), 9);
    EXPECT_EQ(static_cast<int>(config::OrderBookHotkey::ToggleSml), 33);
}

namespace dc = config::drawing_color;
const std::string nested_themed = "deserializing nested enum in DrawingColor::Themed from YAML is not supported yet";

const ReadCase<config::DrawingColor> colour_cases[] = {
    {"themed", E::yaml, "!Themed Axis", config::DrawingColor{dc::Themed{config::ThemedColor::Axis}}},
    {"custom", E::yaml, "!Custom {r: 1, g: 0.5, b: 0, a: 0.25}",
     config::DrawingColor{dc::Custom{1.0F, 0.5F, 0.0F, 0.25F}}},
    {"custom_extra_key_ignored", E::yaml, "!Custom {r: 1, x: [1, 2], g: 1, b: 1, a: 1}",
     config::DrawingColor{dc::Custom{1.0F, 1.0F, 1.0F, 1.0F}}},
    {"custom_without_a", E::yaml, "!Custom {r: 1, g: 1, b: 1}", {}, K::missing_field, "a"},
    {"custom_empty", E::yaml, "!Custom", {}, K::missing_field, "r"},
    {"custom_plain", E::yaml, "Custom", {}, K::invalid_type, "struct variant"},
    {"themed_empty", E::yaml, "!Themed", {}, K::custom, nested_themed},
    {"themed_plain", E::yaml, "Themed", {}, K::invalid_type, "newtype variant"},
    {"themed_unknown_colour", E::yaml, "!Themed Blue", {}, K::unknown_variant, "Blue", 0,
     {"Text", "Positive", "Negative", "Highlight", "Axis", "CrosshairLine"}},
    {"untagged_mapping", E::yaml, "{r: 1}", {}, K::invalid_type, "a YAML tag starting with '!'"},
};

class ReadDrawingColor : public ::testing::TestWithParam<ReadCase<config::DrawingColor>> {};
TEST_P(ReadDrawingColor, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDrawingColor, ::testing::ValuesIn(colour_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
