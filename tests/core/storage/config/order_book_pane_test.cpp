#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/panes/order_book_pane.h"
#include "core/util/decimal.h"
#include "core/util/log.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
namespace types = quelt_core::exchanges::types;
using config::CurrencyType;
using config::OrderBookOverrideField;
using quelt_core::util::Decimal;
using types::ExchangeName;
using types::MarketType;
using Field = OrderBookOverrideField;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

// ------------------------------------------------------------ reading the pane

constexpr std::string_view required_keys =
    "exchange: {name: Bybit, market_type: Futures}\n"
    "symbol_pair: {base: BTC, quote: USDT}\n"
    "scale: 10\n"
    "volumes_base: {values: [!Single '0.1'], active: 0}\n"
    "volumes_quote: {values: [!Range ['10', '20']], active: 0}\n";

config::OrderBookPane required_pane() {
    config::OrderBookPane p;
    p.exchange = {ExchangeName::Bybit, MarketType::Futures};
    p.symbol_pair = {"BTC", "USDT"};
    p.scale = 10;
    p.volumes_base = {{types::value_or_range::Single{"0.1"}}, 0};
    p.volumes_quote = {{types::value_or_range::Range{"10", "20"}}, 0};
    return p;
}

config::OrderBookPane pane_with(auto&& change) {
    auto p = required_pane();
    change(p);
    return p;
}

std::string with(std::string_view extra) { return std::string(required_keys) + std::string(extra); }

const std::string yaml_required = with("");
const std::string yaml_api_key_null = with("api_key: ~\narbitrage_direction: ~\nfield_overrides:\n");
const std::string yaml_direction_sell = with("api_key: k1\narbitrage_direction: Sell\narbitrage_group: 255\n");
const std::string yaml_group_256 = with("arbitrage_group: 256\n");
const std::string yaml_render_mode_lower = with("cluster_render_mode: delta\n");
const std::string yaml_direction_lower = with("arbitrage_direction: sell\n");
const std::string yaml_scale_twice = with("scale: 10\n");
const std::string yaml_odd_names = with("overridden_fields: [MaxDepth, maxdepth, MaxDepth, Later]\n");
const std::string yaml_overrides_empty = with("field_overrides: {}\n");
const std::string yaml_overrides_display_empty = with("field_overrides: {display: {}}\n");
const std::string yaml_overrides_cluster = with("field_overrides: {cluster: {stacked_min_length: 5}}\n");
const std::string yaml_overrides_cluster_empty = with("field_overrides:\n  cluster:\n");
const std::string yaml_overrides_trades_short = with("field_overrides: {trades: {visible: 10}}\n");
const std::string yaml_overrides_currency = with("field_overrides: {values_in: quote}\n");
const std::string yaml_overrides_null_section = with("field_overrides: {cluster: ~}\n");
const std::string yaml_sml_text = with("sml_volume: '5'\n");
const std::string yaml_negative_scale =
    "exchange: {name: Bybit, market_type: Futures}\nsymbol_pair: {base: BTC, quote: USDT}\nscale: -1\n";
const std::string yaml_text_scale =
    "exchange: {name: Bybit, market_type: Futures}\nsymbol_pair: {base: BTC, quote: USDT}\nscale: ten\n";
const std::string yaml_extra_deep = with("later: {a: [1, {b: [2, {c: 3}]}]}\nsml_volume: !Range ['1', '2']\n");

config::OrderBookFieldOverrides overrides_with(auto&& change) {
    config::OrderBookFieldOverrides o;
    change(o);
    return o;
}

const ReadCase<config::OrderBookPane> yaml_cases[] = {
    {"required_keys_only", E::yaml, yaml_required, required_pane()},
    {"nulls_read_as_nothing", E::yaml, yaml_api_key_null, required_pane()},
    {"direction_and_group", E::yaml, yaml_direction_sell, pane_with([](auto& p) {
         p.api_key = "k1";
         p.arbitrage_direction = config::ArbitrageDirection::Sell;
         p.arbitrage_group = 255;
     })},
    {"unknown_key_skipped_whole", E::yaml, yaml_extra_deep,
     pane_with([](auto& p) { p.sml_volume = types::value_or_range::Range{"1", "2"}; })},
    {"empty_mapping_names_exchange", E::yaml, "{}", {}, K::missing_field, "exchange"},
    {"symbol_pair_reported_before_scale", E::yaml, "exchange: {name: Bybit, market_type: Futures}\n", {},
     K::missing_field, "symbol_pair"},
    {"null_pane_refused", E::yaml, "~", {}, K::invalid_type, "struct OrderBookPane"},
    {"group_past_u8", E::yaml, yaml_group_256, {}, K::invalid_value, "u8"},
    {"negative_scale", E::yaml, yaml_negative_scale, {}, K::invalid_value, "u64"},
    {"text_scale", E::yaml, yaml_text_scale, {}, K::invalid_type, "u64"},
    {"render_mode_lower_case", E::yaml, yaml_render_mode_lower, {}, K::unknown_variant, "delta", 0,
     {"BidPlusAsk", "Delta", "BidAsk", "BidMinusAsk"}},
    {"direction_lower_case", E::yaml, yaml_direction_lower, {}, K::unknown_variant, "sell", 0, {"Buy", "Sell"}},
    {"sml_volume_untagged", E::yaml, yaml_sml_text, {}, K::unknown_variant, "5", 0, {"Single", "Range"}},
    {"scale_twice", E::yaml, yaml_scale_twice, {}, K::duplicate_field, "scale"},
    {"override_names_kept_as_written", E::yaml, yaml_odd_names,
     pane_with([](auto& p) { p.overridden_fields = {"MaxDepth", "maxdepth", "MaxDepth", "Later"}; })},
    {"overrides_empty_mapping", E::yaml, yaml_overrides_empty,
     pane_with([](auto& p) { p.field_overrides = config::OrderBookFieldOverrides{}; })},
    // A present display section fills its keys from their own defaults, an
    // absent one is the section's default.
    {"overrides_display_empty", E::yaml, yaml_overrides_display_empty, pane_with([](auto& p) {
         p.field_overrides = overrides_with([](auto& o) { o.display = config::DisplayKeyDefaults{}; });
     })},
    {"overrides_cluster_one_key", E::yaml, yaml_overrides_cluster, pane_with([](auto& p) {
         p.field_overrides = overrides_with([](auto& o) { o.cluster.stacked_min_length = 5; });
     })},
    {"overrides_cluster_empty_value", E::yaml, yaml_overrides_cluster_empty,
     pane_with([](auto& p) { p.field_overrides = config::OrderBookFieldOverrides{}; })},
    {"overrides_trades_need_their_keys", E::yaml, yaml_overrides_trades_short, {}, K::missing_field,
     "grouping_interval"},
    {"overrides_currency_lower_case", E::yaml, yaml_overrides_currency, {}, K::unknown_variant, "quote", 0,
     {"Base", "Quote", "Lots"}},
    {"overrides_null_section", E::yaml, yaml_overrides_null_section, {}, K::invalid_type,
     "struct ClusterFieldOverrides"},
};

class ReadOrderBookPaneYaml : public ::testing::TestWithParam<ReadCase<config::OrderBookPane>> {};
TEST_P(ReadOrderBookPaneYaml, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadOrderBookPaneYaml, ::testing::ValuesIn(yaml_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrderBookFieldOverridesDefaults, AbsentDisplayIsTheSectionDefault) {
    const config::OrderBookFieldOverrides o;
    EXPECT_EQ(o.display.intermediate_levels_multiplier, 10u);
    EXPECT_EQ(o.display.main_levels_multiplier, 50u);
    EXPECT_EQ(config::DisplayKeyDefaults{}.intermediate_levels_multiplier, 0u);
    EXPECT_EQ(o.cluster.imbalance_threshold, dec("3"));
    EXPECT_EQ(o.cluster.time_frame, (types::TimeFrame{types::TimeUnit::Minute, 1}));
    EXPECT_EQ(o.trades.grouping_interval.count(), 200);
    EXPECT_EQ(o.values_in, CurrencyType::Quote);
}

// ------------------------------------------------------------ MessagePack forms

template <class T>
std::string mp(const T& value) {
    return msgpack_hex(value);
}

std::string key(std::string_view name) { return mp(std::string(name)); }

// The pane's first elements, each in its own stored form.
std::string elements(std::size_t count) {
    const auto p = required_pane();
    const std::string parts[] = {mp(p.exchange),     "c0",  mp(p.symbol_pair), mp(p.scale),
                                 mp(p.volumes_base), mp(p.volumes_quote)};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += " " + parts[i];
    return out;
}

std::string fixarray(std::size_t count) {
    constexpr char digits[] = "0123456789abcdef";
    return std::string{'9', digits[count]} + elements(count);
}

std::string full_array(std::size_t extra) {
    const std::string whole = msgpack_hex(required_pane(), codec::MsgpackRecordForm::array);
    // 17 elements take the 16-bit array header.
    if (!whole.starts_with("dc 00 11")) return "header changed: " + whole;
    std::string out = extra == 0 ? "dc 00 11" : "dc 00 12";
    out += whole.substr(8);
    if (extra != 0) out += " c0";
    return out;
}

std::string named_map(std::string_view extra_entries, std::size_t extra_count) {
    const auto p = required_pane();
    constexpr char digits[] = "0123456789abcdef";
    return std::string{'8', digits[5 + extra_count]} + " " + key("exchange") + " " + mp(p.exchange) + " " +
           key("symbol_pair") + " " + mp(p.symbol_pair) + " " + key("scale") + " " + mp(p.scale) + " " +
           key("volumes_base") + " " + mp(p.volumes_base) + " " + key("volumes_quote") + " " +
           mp(p.volumes_quote) + " " + std::string(extra_entries);
}

const std::string array_1 = fixarray(1);
const std::string array_5 = fixarray(5);
const std::string array_6 = fixarray(6);
const std::string array_17 = full_array(0);
const std::string array_18 = full_array(1);
const std::string map_by_position = [] {
    const auto p = required_pane();
    return "86 00 " + mp(p.exchange) + " 02 " + mp(p.symbol_pair) + " 03 " + mp(p.scale) + " 04 " +
           mp(p.volumes_base) + " 05 " + mp(p.volumes_quote) + " 11 c3";
}();
const std::string map_mode_index_4 = named_map(key("cluster_render_mode") + " 04", 1);
const std::string map_mode_index_3 = named_map(key("cluster_render_mode") + " 03", 1);
const std::string map_direction_index_2 = named_map(key("arbitrage_direction") + " 02", 1);
const std::string map_direction_index_1 = named_map(key("arbitrage_direction") + " 01", 1);
const std::string map_signed_key = named_map("d0 ff c3", 1);
const std::string map_api_key_nil = named_map(key("api_key") + " c0", 1);

const ReadCase<config::OrderBookPane> msgpack_cases[] = {
    {"array_of_six_takes_defaults", E::msgpack, array_6, required_pane()},
    {"array_of_seventeen", E::msgpack, array_17, required_pane()},
    {"array_of_five", E::msgpack, array_5, {}, K::invalid_length, "struct OrderBookPane with 17 elements", 5},
    // In the array form api_key has no default: its element must stand.
    {"array_without_api_key", E::msgpack, array_1, {}, K::invalid_length, "struct OrderBookPane with 17 elements",
     1},
    {"array_of_eighteen", E::msgpack, array_18, {}, K::length_mismatch, "", 17},
    {"map_by_position_ignores_17", E::msgpack, map_by_position, required_pane()},
    {"map_api_key_nil", E::msgpack, map_api_key_nil, required_pane()},
    {"render_mode_by_index", E::msgpack, map_mode_index_3,
     pane_with([](auto& p) { p.cluster_render_mode = config::RenderMode::BidMinusAsk; })},
    {"render_mode_index_past_end", E::msgpack, map_mode_index_4, {}, K::invalid_value, "variant index 0 <= i < 4"},
    {"direction_by_index", E::msgpack, map_direction_index_1,
     pane_with([](auto& p) { p.arbitrage_direction = config::ArbitrageDirection::Sell; })},
    {"direction_index_past_end", E::msgpack, map_direction_index_2, {}, K::invalid_value,
     "variant index 0 <= i < 2"},
    {"signed_key_refused", E::msgpack, map_signed_key, {}, K::invalid_type, "field identifier"},
};

class ReadOrderBookPaneMsgpack : public ::testing::TestWithParam<ReadCase<config::OrderBookPane>> {};
TEST_P(ReadOrderBookPaneMsgpack, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadOrderBookPaneMsgpack, ::testing::ValuesIn(msgpack_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the pane state

// Every field away from its default, overrides included.
config::OrderBookPane busy_pane() {
    auto p = required_pane();
    p.api_key = "key-1";
    p.cluster_enabled = true;
    p.cluster_render_mode = config::RenderMode::BidAsk;
    p.cluster_volume_fill = dec("1500.5");
    p.arbitrage_group = 3;
    p.arbitrage_direction = config::ArbitrageDirection::Buy;
    p.sml_volume = types::value_or_range::Range{"1", "2.5"};
    p.sml_threshold_pct = dec("12.5");
    p.sml_sl_pct = dec("0.3");
    p.volume_fill = dec("500");
    p.overridden_fields = {"MaxDepth", "DisplayUserOrderTextAlign", "Unknown"};
    p.field_overrides = overrides_with([](auto& o) {
        o.max_depth = 120;
        o.values_in = CurrencyType::Lots;
        o.trades.grouping_interval = std::chrono::milliseconds{-5};
        o.display.user_order_text_align = config::UserOrderTextAlign::Right;
        o.display.large_volume_1 = dec("0.00000001");
        o.cluster.time_frame = {types::TimeUnit::Hour, 4};
    });
    return p;
}

config::OrderBookPaneState linked_state() {
    return config::order_book_pane_state::EmptyLinked{
        config::OrderBookEmptyLinkedPane{{ExchangeName::Okx, MarketType::Spot}, {"ETH", "USDT"}, std::nullopt}};
}

class OrderBookPaneStateRoundTrip : public ::testing::TestWithParam<E> {};

TEST_P(OrderBookPaneStateRoundTrip, BothVariantsReadBackEqual) {
    const config::OrderBookPaneState states[] = {config::order_book_pane_state::OrderBook{busy_pane()},
                                                 config::order_book_pane_state::OrderBook{required_pane()},
                                                 linked_state()};
    for (const auto& state : states) {
        switch (GetParam()) {
            case E::yaml: {
                const auto text = codec::to_yaml(state);
                ASSERT_TRUE(text) << text.error().to_string();
                const auto back = codec::from_yaml<config::OrderBookPaneState>(*text);
                ASSERT_TRUE(back) << back.error().to_string() << "\n" << *text;
                EXPECT_EQ(*back, state) << *text;
                break;
            }
            case E::ron: {
                const auto text = codec::to_ron_pretty(state);
                ASSERT_TRUE(text) << text.error().to_string();
                const auto back = codec::from_ron<config::OrderBookPaneState>(*text);
                ASSERT_TRUE(back) << back.error().to_string() << "\n" << *text;
                EXPECT_EQ(*back, state) << *text;
                break;
            }
            default:
                for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array}) {
                    const auto bytes = codec::to_msgpack(state, {.record_form = form});
                    ASSERT_TRUE(bytes) << bytes.error().to_string();
                    const auto back = codec::from_msgpack<config::OrderBookPaneState>(*bytes);
                    ASSERT_TRUE(back) << back.error().to_string() << "\n" << to_hex(*bytes);
                    EXPECT_EQ(*back, state);
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, OrderBookPaneStateRoundTrip, ::testing::Values(E::yaml, E::ron, E::msgpack),
                         [](const auto& info) {
                             return std::string(info.param == E::yaml  ? "yaml"
                                                : info.param == E::ron ? "ron"
                                                                       : "msgpack");
                         });

TEST(OrderBookPaneStateStoredForms, YamlWritesAbsentValuesAsNull) {
    const config::OrderBookPaneState state = config::order_book_pane_state::OrderBook{required_pane()};
    const auto text = codec::to_yaml(state);
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_TRUE(text->starts_with("!OrderBook")) << *text;
    for (const auto* line : {"api_key: null", "arbitrage_direction: null", "field_overrides: null",
                             "sml_volume: !Single ''", "overridden_fields: []"})
        EXPECT_NE(text->find(line), std::string::npos) << line << "\n" << *text;
}

const std::string state_order_book = "!OrderBook\n" + [] {
    std::string indented;
    std::istringstream lines{std::string(required_keys)};
    for (std::string line; std::getline(lines, line);) indented += "  " + line + "\n";
    return indented;
}();

const ReadCase<config::OrderBookPaneState> state_cases[] = {
    {"order_book_tag", E::yaml, state_order_book, config::OrderBookPaneState{
                                                      config::order_book_pane_state::OrderBook{required_pane()}}},
    {"empty_linked_tag", E::yaml,
     "!EmptyLinked {exchange: {name: Okx, market_type: Spot}, symbol: {base: ETH, quote: USDT}}", linked_state()},
    {"other_tag", E::yaml, "!Chart {}", {}, K::unknown_variant, "Chart", 0, {"OrderBook", "EmptyLinked"}},
    {"untagged", E::yaml, "exchange: {name: Okx, market_type: Spot}", {}, K::invalid_type,
     "a YAML tag starting with '!'"},
    {"ron_order_book_without_name", E::ron,
     "OrderBook((exchange:(name:Bybit,market_type:Futures),api_key:None,symbol_pair:(base:\"BTC\",quote:\"USDT\"),"
     "scale:10,volumes_base:(values:[Single(\"0.1\")],active:0),volumes_quote:(values:[Range(\"10\",\"20\")],"
     "active:0),arbitrage_direction:Some(Sell)))",
     config::OrderBookPaneState{config::order_book_pane_state::OrderBook{
         pane_with([](auto& p) { p.arbitrage_direction = config::ArbitrageDirection::Sell; })}}},
};

class ReadOrderBookPaneState : public ::testing::TestWithParam<ReadCase<config::OrderBookPaneState>> {};
TEST_P(ReadOrderBookPaneState, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadOrderBookPaneState, ::testing::ValuesIn(state_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ override names

TEST(OrderBookOverrideFieldNames, CodesFollowTheStoredNames) {
    const std::vector<std::string_view> names = {
        "MaxDepth", "ScrollStep", "AutoCenterThreshold", "ValuesIn", "DynamicPriceRescale", "TradingOrderValuesIn",
        "TradingPositionValuesIn", "DisplayCompactSmallPrices", "DisplayCancelButtonOnLeft", "DisplayVolumeDecimals",
        "DisplayIntermediateLevelsMultiplier", "DisplayMainLevelsMultiplier", "DisplayBoldMainLevels",
        "DisplayShowFunding", "DisplayCompactVolumes", "DisplayCumulativeVolume", "DisplayConditionalShowVolume",
        "DisplayConditionalShowPercent", "DisplayUserOrderTextAlign", "DisplayAutoVolumeFill",
        "DisplayManualVolumeFill", "DisplayLargeVolume1", "DisplayLargeVolume1Alert", "DisplayLargeVolume2",
        "DisplayLargeVolume2Alert", "DisplayLargeVolumeAlertDistance", "DisplayLargePrintAlert",
        "DisplayLargePrintMinSize", "TradesValuesIn", "TradesVisible", "TradesMinSizeFilter", "TradesPrintDecimals",
        "TradesMinSizeKeepGap", "TradesMinValueLabel", "TradesGroupingInterval", "ClusterTimeFrame",
        "ClusterValuesIn", "ClusterHideVolumeBelow", "ClusterImbalanceThreshold", "ClusterImbalanceMinVolume",
        "ClusterStackedMinLength"};
    ASSERT_EQ(names.size(), 41u);
    for (std::size_t code = 0; code < names.size(); ++code) {
        const auto field = config::order_book_override_field_from_name(names[code]);
        ASSERT_TRUE(field) << names[code];
        EXPECT_EQ(static_cast<std::size_t>(*field), code) << names[code];
        EXPECT_EQ(config::order_book_override_field_name(*field), names[code]);
    }
    for (const auto* other : {"maxdepth", "MaxDepth ", " MaxDepth", "", "Max_Depth", "DisplayVolumeDecimal"})
        EXPECT_FALSE(config::order_book_override_field_from_name(other)) << "'" << other << "'";
}

// ------------------------------------------------------------ effective settings

// The settings every test pane starts from: defaults, and an entry for
// Bybit that differs in max depth.
config::OrderBookConfig venue_defaults() {
    config::OrderBookConfig d;
    config::OrderBookConfig bybit;
    bybit.max_depth = 500;
    d.exchange_overrides.emplace(ExchangeName::Bybit, bybit);
    return d;
}

// A value for every overridable setting, each away from the venue's, and
// the settings that cannot be overridden moved too, so copying one of them
// shows.
config::OrderBookFieldOverrides distinct_overrides() {
    config::OrderBookFieldOverrides o;
    o.max_depth = 120;
    o.scroll_step = 7;
    o.auto_center_threshold = 9;
    o.values_in = CurrencyType::Base;
    o.dynamic_price_rescale = false;
    o.trading = {CurrencyType::Lots, CurrencyType::Base, true};
    o.trades.visible = 9;
    o.trades.grouping_interval = std::chrono::milliseconds{500};
    o.trades.extend_grouping = false;
    o.trades.min_size_filter = dec("1");
    o.trades.min_size_keep_gap = dec("2");
    o.trades.min_value_label = dec("3");
    o.trades.values_in = CurrencyType::Lots;
    o.trades.print_decimals = 4;
    auto& d = o.display;
    d.volume_column_width = 99;
    d.price_right_space_width = 33;
    d.number_format.compact_small_prices = false;
    d.volume_decimals = 3;
    d.cancel_button_on_left = false;
    d.intermediate_levels_multiplier = 2;
    d.main_levels_multiplier = 3;
    d.bold_main_levels = false;
    d.cumulative_volume = false;
    d.compact_volumes = false;
    d.conditional_show_volume = false;
    d.conditional_show_percent = false;
    d.user_order_text_align = config::UserOrderTextAlign::Right;
    d.conditional_orders_enabled = false;
    d.auto_volume_fill = false;
    d.manual_volume_fill = dec("7");
    d.large_volume_1 = dec("11");
    d.large_volume_1_alert = true;
    d.large_volume_2 = dec("22");
    d.large_volume_2_alert = true;
    d.large_volume_alert_max_distance = dec("4");
    d.large_print_alert = true;
    d.large_print_min_size = dec("5");
    d.show_connection_label = true;
    d.show_funding = false;
    o.cluster = {{types::TimeUnit::Hour, 4}, CurrencyType::Base, dec("1"), dec("5"), dec("2"), 9};
    return o;
}

config::OrderBookPaneState book_state(ExchangeName venue, std::vector<std::string> names,
                                      std::optional<config::OrderBookFieldOverrides> overrides,
                                      std::optional<Decimal> volume_fill = std::nullopt) {
    auto p = required_pane();
    p.exchange.name = venue;
    p.overridden_fields = std::move(names);
    p.field_overrides = std::move(overrides);
    p.volume_fill = volume_fill;
    return config::order_book_pane_state::OrderBook{std::move(p)};
}

struct EffectiveCase {
    std::string_view name;
    ExchangeName venue;
    std::vector<std::string> overridden_fields;
    bool with_overrides;
    std::optional<std::string_view> volume_fill;
    void (*expect)(config::OrderBookConfig&);
    std::set<Field> overridden;
    void (*adjust_overrides)(config::OrderBookFieldOverrides&) = nullptr;
};

void unchanged(config::OrderBookConfig&) {}

const EffectiveCase effective_cases[] = {
    {"venue_entry_without_overrides", ExchangeName::Bybit, {}, false, {}, unchanged, {}},
    {"venue_without_entry", ExchangeName::Okx, {}, false, {},
     [](auto& s) { s = venue_defaults(); }, {}},
    {"listed_max_depth", ExchangeName::Bybit, {"MaxDepth"}, true, {}, [](auto& s) { s.max_depth = 120; },
     {Field::MaxDepth}},
    {"listed_on_a_venue_without_entry", ExchangeName::Okx, {"MaxDepth"}, true, {},
     [](auto& s) {
         s = venue_defaults();
         s.max_depth = 120;
     },
     {Field::MaxDepth}},
    {"listed_without_values", ExchangeName::Bybit, {"MaxDepth", "ClusterTimeFrame"}, false, {}, unchanged, {}},
    {"values_without_names", ExchangeName::Bybit, {}, true, {}, unchanged, {}},
    {"cancel_button_takes_the_width", ExchangeName::Bybit, {"DisplayCancelButtonOnLeft"}, true, {},
     [](auto& s) {
         s.display.cancel_button_on_left = false;
         s.display.price_right_space_width = 33;
     },
     {Field::DisplayCancelButtonOnLeft}},
    {"compact_small_prices", ExchangeName::Bybit, {"DisplayCompactSmallPrices"}, true, {},
     [](auto& s) { s.display.number_format.compact_small_prices = false; }, {Field::DisplayCompactSmallPrices}},
    {"unknown_and_repeated_names", ExchangeName::Bybit, {"maxdepth", "MaxDepth", "Later", "MaxDepth"}, true, {},
     [](auto& s) { s.max_depth = 120; }, {Field::MaxDepth}},
    {"volume_fill_wins_over_overrides", ExchangeName::Bybit,
     {"DisplayAutoVolumeFill", "DisplayManualVolumeFill", "ScrollStep"}, true, "500",
     [](auto& s) {
         s.display.auto_volume_fill = false;
         s.display.manual_volume_fill = Decimal{500};
         s.scroll_step = 7;
     },
     {Field::DisplayAutoVolumeFill, Field::DisplayManualVolumeFill, Field::ScrollStep},
     [](auto& o) { o.display.auto_volume_fill = true; }},
    {"volume_fill_without_overrides", ExchangeName::Bybit, {"ScrollStep"}, false, "0.5",
     [](auto& s) {
         s.display.auto_volume_fill = false;
         s.display.manual_volume_fill = dec("0.5");
     },
     {Field::DisplayAutoVolumeFill, Field::DisplayManualVolumeFill}},
};

class EffectiveSettings : public ::testing::TestWithParam<EffectiveCase> {};

TEST_P(EffectiveSettings, MatchesTable) {
    const auto& c = GetParam();
    const auto defaults = venue_defaults();
    auto overrides = distinct_overrides();
    if (c.adjust_overrides) c.adjust_overrides(overrides);
    const auto state = book_state(c.venue, c.overridden_fields,
                                  c.with_overrides ? std::optional{overrides} : std::nullopt,
                                  c.volume_fill ? std::optional{dec(*c.volume_fill)} : std::nullopt);
    auto expected = defaults.exchange_overrides.at(ExchangeName::Bybit);
    c.expect(expected);
    const auto got = config::effective_order_book_settings(defaults, state);
    EXPECT_EQ(got.settings, expected);
    EXPECT_EQ(got.overridden, c.overridden);
}

INSTANTIATE_TEST_SUITE_P(Cases, EffectiveSettings, ::testing::ValuesIn(effective_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EffectiveSettingsOfALinkedPane, AreItsVenuesWithoutTheFill) {
    auto defaults = venue_defaults();
    config::OrderBookConfig okx;
    okx.scroll_step = 11;
    defaults.exchange_overrides.emplace(ExchangeName::Okx, okx);
    const auto got = config::effective_order_book_settings(defaults, linked_state());
    EXPECT_EQ(got.settings, okx);
    EXPECT_TRUE(got.overridden.empty());
}

TEST(EffectiveSettingsWarnings, AnUnknownNameIsLoggedWithItsText) {
    quelt_core::util::log::ScopedCapture capture;
    const auto state = book_state(ExchangeName::Bybit, {"maxdepth", "MaxDepth"}, distinct_overrides());
    (void)config::effective_order_book_settings(venue_defaults(), state);
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, quelt_core::util::log::Level::warn);
    EXPECT_EQ(events[0].message, "Unknown order book override field, skipped");
    ASSERT_NE(events[0].field("field"), nullptr);
    EXPECT_EQ(*events[0].field("field"), "maxdepth");
}

// The settings as lines of their stored form, so two settings records can be
// compared setting by setting.
std::vector<std::string> setting_lines(const config::OrderBookConfig& s) {
    auto copy = s;
    copy.exchange_overrides.clear();
    const auto text = codec::to_yaml(copy);
    std::vector<std::string> lines;
    if (!text) return lines;
    std::istringstream in{*text};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::set<std::size_t> changed_lines(const config::OrderBookConfig& base, const config::OrderBookConfig& s) {
    const auto a = setting_lines(base);
    const auto b = setting_lines(s);
    std::set<std::size_t> changed;
    if (a.size() != b.size()) return {~std::size_t{0}};
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) changed.insert(i);
    return changed;
}

// Each name moves its own settings and no other name's; all names together
// move exactly the settings the names move one by one, so a setting that
// cannot be overridden never follows.
TEST(EffectiveSettingsPerName, EachNameMovesOnlyItsOwnSettings) {
    const auto defaults = venue_defaults();
    const auto base = defaults.exchange_overrides.at(ExchangeName::Bybit);
    std::vector<std::string> all;
    std::set<std::size_t> moved_by_one;
    for (std::size_t code = 0; code < 41; ++code) {
        const auto field = static_cast<Field>(code);
        const std::string name{config::order_book_override_field_name(field)};
        all.push_back(name);
        const auto state = book_state(ExchangeName::Bybit, {name}, distinct_overrides());
        const auto got = config::effective_order_book_settings(defaults, state);
        const auto changed = changed_lines(base, got.settings);
        // Two settings move together; a time frame is written as two lines.
        const bool two = field == Field::DisplayCancelButtonOnLeft || field == Field::ClusterTimeFrame;
        EXPECT_EQ(changed.size(), two ? 2u : 1u) << name;
        for (const auto line : changed) EXPECT_TRUE(moved_by_one.insert(line).second) << name << " line " << line;
        EXPECT_EQ(got.overridden, std::set<Field>{field}) << name;
    }
    const auto every =
        config::effective_order_book_settings(defaults, book_state(ExchangeName::Bybit, all, distinct_overrides()));
    EXPECT_EQ(changed_lines(base, every.settings), moved_by_one);
    EXPECT_EQ(every.overridden.size(), 41u);
    EXPECT_EQ(every.settings.display.volume_column_width, base.display.volume_column_width);
    EXPECT_EQ(every.settings.trading.hotkey_order_volume_limited, base.trading.hotkey_order_volume_limited);
}

}  // namespace
