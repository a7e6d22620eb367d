#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/panes/order_book.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
using config::OrderBookConfig;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::CurrencyType;
using quelt_core::util::Decimal;
using namespace std::chrono_literals;

// Every required key of the section, holding the section's default values,
// in declaration order.
const std::vector<std::pair<std::string, std::string>> required_keys = {
    {"max_depth", "300"},
    {"scroll_step", "4"},
    {"auto_center_threshold", "5"},
    {"max_volume_percentile", "'1.0'"},
    {"dynamic_price_rescale", "true"},
    {"values_in", "Quote"},
    {"show_ping_duration", "60"},
    {"trades",
     "{visible: 50, grouping_interval: 200, extend_grouping: true, min_size_filter: '0', "
     "min_size_keep_gap: '0', min_value_label: '0', values_in: Quote}"},
    {"trading", "{order_values_in: Quote, position_values_in: Quote, hotkey_order_volume_limited: false}"},
    {"instant_order_display", "true"},
    {"fonts",
     "{order_book: {size: 12, bold: false}, total_placed_orders: {size: 12, bold: false}, "
     "scale: {size: 16, bold: false}, ping: {size: 12, bold: false}, position: {size: 14, bold: false}, "
     "volume_presets: {size: 14, bold: false}, trade_print: {size: 28, bold: false}}"},
    {"volume_presets",
     "{values_in: Quote, presets: 5, quote: {persist_user_values: false, default: [], exchanges: {}}}"},
};

// The required keys with some replaced ("" drops the key) and lines added.
std::string book_yaml(const std::vector<std::pair<std::string, std::string>>& edits, const std::string& extra = "") {
    std::string out;
    for (const auto& [key, value] : required_keys) {
        std::string v = value;
        for (const auto& [k, e] : edits)
            if (k == key) v = e;
        if (!v.empty()) out += key + ": " + v + "\n";
    }
    return out + extra;
}

struct BookCase {
    std::string name;
    std::string input;
    // How the read record differs from the section default; empty: the
    // read fails.
    std::function<void(OrderBookConfig&)> expect;
    K kind = K::custom;
    std::string detail;
};

// A nested mapping under a key of the overrides map.
std::string indent(const std::string& text) {
    std::string out = "    ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i + 1 < text.size()) out += "    ";
    }
    return out;
}

const std::string required_cluster =
    "{tick_step: 5, history_bars: 10, time_frame: {unit: Hour, interval: 4}, imbalance_threshold: 2.5, "
    "imbalance_min_volume: 0, stacked_min_length: 4, values_in: Base}";

std::vector<BookCase> book_cases() {
    const auto same = [](OrderBookConfig&) {};
    const auto fails = std::function<void(OrderBookConfig&)>{};
    return {
        {"required_keys_only_take_the_section_default", book_yaml({}), same},
        {"present_display_and_cluster_are_not_enough", "display: {}\ncluster: " + required_cluster + "\n", fails,
         K::missing_field, "max_depth"},
        {"empty_value_is_a_mapping_without_keys", "", fails, K::missing_field, "max_depth"},
        {"null_is_refused", "~", fails, K::invalid_type, "struct OrderBook"},
        {"sequence_is_refused", "[1, 2]", fails, K::invalid_type, "struct OrderBook"},
        {"first_missing_in_declaration_order", book_yaml({{"trades", ""}, {"fonts", ""}}), fails, K::missing_field,
         "trades"},
        {"max_depth_twice_even_when_equal", book_yaml({}, "max_depth: 300\n"), fails, K::duplicate_field,
         "max_depth"},
        {"optional_keys_read",
         book_yaml({}, "show_arbitrage: false\nshow_sml: false\nsml_threshold_pct: 35\nsml_auto_sl: true\n"
                       "sml_order_type: Market\n"),
         [](OrderBookConfig& c) {
             c.show_arbitrage = false;
             c.show_sml = false;
             c.sml_threshold_pct = Decimal{35};
             c.sml_auto_sl = true;
             c.sml_order_type = config::SmlOrderType::Market;
         }},
        {"undeclared_nested_values_are_skipped",
         book_yaml({}, "colour: {a: [1, {b: 2}], c: &x [3]}\nold: [*x, {d: e}]\nMax_depth: text\n"), same},
        {"percentile_as_number", book_yaml({{"max_volume_percentile", "0.95"}}),
         [](OrderBookConfig& c) { c.max_volume_percentile = *Decimal::from_scaled(95, 2); }},
        {"percentile_as_text", book_yaml({{"max_volume_percentile", "'0.95'"}}),
         [](OrderBookConfig& c) { c.max_volume_percentile = *Decimal::from_scaled(95, 2); }},
        {"percentile_not_a_number", book_yaml({{"max_volume_percentile", "high"}}), fails, K::invalid_value, ""},
        {"scroll_step_past_u32", book_yaml({{"scroll_step", "4294967296"}}), fails, K::invalid_value, "u32"},
        {"max_depth_negative", book_yaml({{"max_depth", "-1"}}), fails, K::invalid_value, "u64"},
        {"ping_negative", book_yaml({{"show_ping_duration", "-5"}}),
         [](OrderBookConfig& c) { c.show_ping_duration = config::SecondsSpan{-5s}; }},
        {"ping_largest", book_yaml({{"show_ping_duration", "-9223372036854775"}}),
         [](OrderBookConfig& c) { c.show_ping_duration = std::chrono::seconds{-9223372036854775}; }},
        {"ping_past_a_millisecond_clock", book_yaml({{"show_ping_duration", "9223372036854776"}}), fails,
         K::invalid_value, "a span of at most 9223372036854775 seconds"},
        {"values_in_lower_case", book_yaml({{"values_in", "quote"}}), fails, K::unknown_variant, "quote"},
        {"trades_empty_names_visible", book_yaml({{"trades", "''"}}), fails, K::invalid_type, "struct Trades"},
        {"trades_grouping_and_print_decimals",
         book_yaml({{"trades",
                     "{visible: 50, grouping_interval: 0, extend_grouping: true, min_size_filter: '0', "
                     "min_size_keep_gap: '0', min_value_label: '0', values_in: Quote, print_decimals: 3}"}}),
         [](OrderBookConfig& c) {
             c.trades.grouping_interval = config::MillisecondsSpan{0ms};
             c.trades.print_decimals = 3;
         }},
        {"grouping_without_opposite",
         book_yaml({{"trades",
                     "{visible: 50, grouping_interval: -9223372036854775808, extend_grouping: true, "
                     "min_size_filter: '0', min_size_keep_gap: '0', min_value_label: '0', values_in: Quote}"}}),
         fails, K::invalid_value, "a span of at most 9223372036854775807 milliseconds"},
        {"trades_without_values_in",
         book_yaml({{"trades",
                     "{visible: 50, grouping_interval: 1500, extend_grouping: true, min_size_filter: '0', "
                     "min_size_keep_gap: '0', min_value_label: '0'}"}}),
         fails, K::missing_field, "values_in"},
        {"trading_empty", book_yaml({{"trading", "{}"}}), fails, K::missing_field, "order_values_in"},
        {"fonts_without_scale",
         book_yaml({{"fonts",
                     "{order_book: {size: 12, bold: false}, total_placed_orders: {size: 12, bold: false}, "
                     "ping: {size: 12, bold: false}, position: {size: 14, bold: false}, "
                     "volume_presets: {size: 14, bold: false}, trade_print: {size: 28, bold: false}}"}}),
         fails, K::missing_field, "scale"},
        {"font_without_bold",
         book_yaml({{"fonts",
                     "{order_book: {size: 12}, total_placed_orders: {size: 12, bold: false}, "
                     "scale: {size: 16, bold: false}, ping: {size: 12, bold: false}, "
                     "position: {size: 14, bold: false}, volume_presets: {size: 14, bold: false}, "
                     "trade_print: {size: 28, bold: false}}"}}),
         fails, K::missing_field, "bold"},
        {"fonts_empty", book_yaml({{"fonts", "{}"}}), fails, K::missing_field, "order_book"},
        {"presets_without_quote", book_yaml({{"volume_presets", "{values_in: Base, presets: 3}"}}), fails,
         K::missing_field, "quote"},
        {"presets_negative",
         book_yaml({{"volume_presets", "{values_in: Base, presets: -1, quote: {persist_user_values: false, "
                                       "default: [], exchanges: {}}}"}}),
         fails, K::invalid_value, "u64"},
        {"display_empty_takes_the_keys_own_defaults", book_yaml({}, "display:\n"),
         [](OrderBookConfig& c) {
             c.display.intermediate_levels_multiplier = 0;
             c.display.main_levels_multiplier = 0;
             c.display.cumulative_volume = false;
             c.display.compact_volumes = false;
         }},
        {"display_one_key", book_yaml({}, "display: {volume_column_width: 90, user_order_text_align: Left}\n"),
         [](OrderBookConfig& c) {
             c.display.volume_column_width = 90;
             c.display.intermediate_levels_multiplier = 0;
             c.display.main_levels_multiplier = 0;
             c.display.cumulative_volume = false;
             c.display.compact_volumes = false;
         }},
        {"display_null", book_yaml({}, "display: ~\n"), fails, K::invalid_type, "struct Display"},
        {"cluster_required_only",
         book_yaml({}, "cluster: " + required_cluster + "\n"),
         [](OrderBookConfig& c) {
             c.cluster.tick_step = 5;
             c.cluster.history_bars = 10;
             c.cluster.time_frame = {quelt_core::exchanges::types::TimeUnit::Hour, 4};
             c.cluster.imbalance_threshold = *Decimal::from_scaled(25, 1);
             c.cluster.stacked_min_length = 4;
             c.cluster.values_in = CurrencyType::Base;
         }},
        {"cluster_without_stacked_min_length",
         book_yaml({}, "cluster: {tick_step: 5, history_bars: 10, time_frame: {unit: Hour, interval: 4}, "
                       "imbalance_threshold: 2.5, imbalance_min_volume: 0, values_in: Base}\n"),
         fails, K::missing_field, "stacked_min_length"},
        {"cluster_empty", book_yaml({}, "cluster:\n"), fails, K::missing_field, "tick_step"},
        {"cluster_render_mode_lower_case",
         book_yaml({}, "cluster: {tick_step: 5, history_bars: 10, time_frame: {unit: Hour, interval: 4}, "
                       "imbalance_threshold: 2.5, imbalance_min_volume: 0, stacked_min_length: 4, values_in: Base, "
                       "default_render_mode: delta, bar_width: 500}\n"),
         fails, K::unknown_variant, "delta"},
        {"overrides_empty_value", book_yaml({}, "exchange_overrides:\n"), same},
        {"overrides_null", book_yaml({}, "exchange_overrides: ~\n"), fails, K::invalid_type, ""},
        {"override_lower_case_venue", book_yaml({}, "exchange_overrides:\n  binance:\n" + indent(book_yaml({}))),
         fails, K::custom, "Unknown exchange: binance"},
        {"override_without_max_depth",
         book_yaml({}, "exchange_overrides:\n  Binance: {scroll_step: 4}\n"), fails, K::missing_field, "max_depth"},
        {"override_read_whole_and_later_key_wins",
         book_yaml({}, "exchange_overrides:\n  Bybit:\n" + indent(book_yaml({{"scroll_step", "9"}})) +
                           "  Bybit:\n" + indent(book_yaml({}))),
         [](OrderBookConfig& c) { c.exchange_overrides[ExchangeName::Bybit] = OrderBookConfig{}; }},
    };
}

class ReadOrderBookConfig : public ::testing::TestWithParam<BookCase> {};

TEST_P(ReadOrderBookConfig, MatchesTable) {
    const auto& c = GetParam();
    const auto got = codec::from_yaml<OrderBookConfig>(c.input);
    if (c.expect) {
        ASSERT_TRUE(got.has_value()) << got.error().to_string() << "\n" << c.input;
        OrderBookConfig expected;
        c.expect(expected);
        EXPECT_EQ(*got, expected) << c.input;
        return;
    }
    ASSERT_FALSE(got.has_value()) << c.input;
    EXPECT_EQ(got.error().kind, c.kind) << got.error().to_string();
    switch (c.kind) {
        case K::missing_field:
        case K::duplicate_field:
        case K::unknown_variant: EXPECT_EQ(got.error().key, c.detail) << got.error().to_string(); break;
        case K::invalid_type:
        case K::invalid_value:
            if (!c.detail.empty()) {
                EXPECT_EQ(got.error().expected, c.detail) << got.error().to_string();
            }
            break;
        default: EXPECT_NE(got.error().to_string().find(c.detail), std::string::npos) << got.error().to_string();
    }
}

INSTANTIATE_TEST_SUITE_P(Yaml, ReadOrderBookConfig, ::testing::ValuesIn(book_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(OrderBookConfigDefaults, SectionDefaultDiffersFromAPresentEmptySection) {
    const auto d = config::default_order_book_config();
    EXPECT_EQ(d.max_depth, 300u);
    EXPECT_EQ(d.scroll_step, 4u);
    EXPECT_EQ(d.max_volume_percentile.to_string(), "1.0");
    EXPECT_EQ(d.show_ping_duration, 60s);
    EXPECT_EQ(d.fonts.trade_print, (config::Font{28, false}));
    EXPECT_EQ(d.volume_presets.presets, 5u);
    EXPECT_EQ(d.cluster.time_frame, (quelt_core::exchanges::types::TimeFrame{
                                        quelt_core::exchanges::types::TimeUnit::Minute, 1}));
    EXPECT_TRUE(d.exchange_overrides.empty());

    // The display record as a whole versus a present section without keys.
    const auto empty = codec::from_yaml<config::OrderBookDisplayConfig>("");
    ASSERT_TRUE(empty) << empty.error().to_string();
    EXPECT_EQ(d.display.intermediate_levels_multiplier, 10u);
    EXPECT_EQ(d.display.main_levels_multiplier, 50u);
    EXPECT_TRUE(d.display.cumulative_volume && d.display.compact_volumes);
    EXPECT_EQ(empty->intermediate_levels_multiplier, 0u);
    EXPECT_EQ(empty->main_levels_multiplier, 0u);
    EXPECT_FALSE(empty->cumulative_volume || empty->compact_volumes);
    config::OrderBookDisplayConfig rest = *empty;
    rest.intermediate_levels_multiplier = 10;
    rest.main_levels_multiplier = 50;
    rest.cumulative_volume = true;
    rest.compact_volumes = true;
    EXPECT_EQ(rest, d.display) << "only the four keys differ";
}

TEST(DisplayVolumeDecimals, OldNameReadsAndTheCurrentNameIsWritten) {
    EXPECT_EQ(codec::record_info<config::OrderBookDisplayConfig>().match("balance_decimals"), 3u);
    const auto old = codec::from_yaml<config::OrderBookDisplayConfig>("balance_decimals: 3\n");
    ASSERT_TRUE(old) << old.error().to_string();
    EXPECT_EQ(old->volume_decimals, 3u);

    const auto text = codec::to_yaml(*old);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("volume_decimals: 3\n"), std::string::npos) << *text;
    EXPECT_EQ(text->find("balance_decimals"), std::string::npos) << *text;

    for (const auto* both :
         {"balance_decimals: 3\nvolume_decimals: 3\n", "volume_decimals: 2\nbalance_decimals: 3\n"}) {
        const auto got = codec::from_yaml<config::OrderBookDisplayConfig>(both);
        ASSERT_FALSE(got) << both;
        EXPECT_EQ(got.error().kind, K::duplicate_field);
        EXPECT_EQ(got.error().key, "volume_decimals") << both;
    }
}

TEST(DisplayMsgpack, ShortArraysAndMapsTakeTheKeysOwnDefaults) {
    config::OrderBookDisplayConfig own = *codec::from_yaml<config::OrderBookDisplayConfig>("");

    auto three = own;
    three.volume_column_width = 90;
    three.number_format.compact_small_prices = false;
    expect_read(ReadCase<config::OrderBookDisplayConfig>{"three", E::msgpack, "935a0091c2", three});

    auto by_index = own;
    by_index.volume_decimals = 2;
    expect_read(ReadCase<config::OrderBookDisplayConfig>{"index_3", E::msgpack, "8203022805", by_index});

    // 25 fields and one more.
    std::string hex;
    for (char ch : msgpack_hex(config::OrderBookDisplayConfig{}, codec::MsgpackRecordForm::array))
        if (ch != ' ') hex += ch;
    ASSERT_EQ(hex.substr(0, 6), "dc0019") << hex;
    hex = "dc001a" + hex.substr(6) + "c0";
    expect_read(ReadCase<config::OrderBookDisplayConfig>{"long", E::msgpack, hex, {}, K::length_mismatch, "", 25});
}

// The top-level keys of a written mapping, in order.
std::vector<std::string> top_keys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != ' ' && line[0] != '-') keys.push_back(line.substr(0, line.find(':')));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return keys;
}

TEST(WriteOrderBookConfig, DefaultHasNineteenKeysInOrderAndReadsBack) {
    codec::YamlWriter w;
    ASSERT_TRUE(config::serialize_order_book_config_yaml(w, OrderBookConfig{}));
    const std::string text = w.finish();
    EXPECT_EQ(top_keys(text),
              (std::vector<std::string>{"max_depth", "scroll_step", "auto_center_threshold", "max_volume_percentile",
                                        "dynamic_price_rescale", "show_arbitrage", "show_sml", "sml_threshold_pct",
                                        "sml_auto_sl", "sml_order_type", "values_in", "show_ping_duration", "trades",
                                        "trading", "instant_order_display", "fonts", "volume_presets", "display",
                                        "cluster"}))
        << text;
    for (const auto* line : {"max_volume_percentile: '1.0'\n", "sml_threshold_pct: '20'\n", "show_ping_duration: 60\n",
                             "  grouping_interval: 200\n", "  volume_decimals: 0\n", "  number_format:\n",
                             "    compact_small_prices: true\n", "  time_frame:\n", "    unit: Minute\n",
                             "  default_render_mode: BidPlusAsk\n", "    size: 28\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    const auto back = codec::from_yaml<OrderBookConfig>(text);
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << text;
    EXPECT_EQ(*back, OrderBookConfig{});
}

TEST(WriteOrderBookConfig, OverridesComeLastAndEveryValueReadsBack) {
    OrderBookConfig nested;
    nested.max_depth = 120;
    nested.show_ping_duration = config::SecondsSpan{-2s};
    nested.exchange_overrides[ExchangeName::Okx].scroll_step = 7;

    OrderBookConfig c;
    c.max_volume_percentile = *Decimal::from_scaled(50, 2);
    c.show_ping_duration = config::SecondsSpan{90s};
    c.trades.grouping_interval = config::MillisecondsSpan{1500ms};
    c.trades.min_size_filter = Decimal{-3};
    c.trading.position_values_in = CurrencyType::Lots;
    c.fonts.ping = {13, true};
    c.volume_presets.quote.persist_user_values = true;
    c.display.intermediate_levels_multiplier = 0;
    c.display.compact_volumes = false;
    c.display.user_order_text_align = config::UserOrderTextAlign::Right;
    c.cluster.default_render_mode = config::RenderMode::Delta;
    c.exchange_overrides[ExchangeName::Bybit] = nested;

    const auto text = codec::to_yaml(c);
    ASSERT_TRUE(text);
    const auto keys = top_keys(*text);
    ASSERT_EQ(keys.size(), 20u) << *text;
    EXPECT_EQ(keys.back(), "exchange_overrides");
    for (const auto* line : {"max_volume_percentile: '0.50'\n", "show_ping_duration: 90\n", "  Bybit:\n",
                             "    show_ping_duration: -2\n", "      Okx:\n", "  grouping_interval: 1500\n"})
        EXPECT_NE(text->find(line), std::string::npos) << line << "\n" << *text;

    const auto back = codec::from_yaml<OrderBookConfig>(*text);
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << *text;
    EXPECT_EQ(*back, c);
    // The other encodings name the override venues by their identifiers.
    const auto ron = codec::to_ron_pretty(c);
    ASSERT_TRUE(ron);
    EXPECT_EQ(codec::from_ron<OrderBookConfig>(*ron).value(), c) << *ron;
    const auto packed = codec::to_msgpack(c);
    ASSERT_TRUE(packed);
    EXPECT_EQ(codec::from_msgpack<OrderBookConfig>(*packed).value(), c);
}

}  // namespace
