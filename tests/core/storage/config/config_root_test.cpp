#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/yaml.h"
#include "core/storage/config/config_root.h"

namespace {

namespace codec = quelt_core::codec;
namespace config = quelt_core::storage::config;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::TimeUnit;
using quelt_core::exchanges::types::CurrencyType;

struct ConfigReadCase {
    std::string_view name;
    std::string_view yaml;
    // Applied to the default record: what the text must read as.
    std::function<void(config::Config&)> expect = [](config::Config&) {};
    std::string_view error = "";  // a part of the error text; empty: the read succeeds
};

std::vector<ConfigReadCase> config_read_cases() {
    return {
        {"document_marker_only_is_all_defaults", "---\n"},
        {"general_alone_keeps_other_defaults", "general:\n  show_time: false\n  scale_percent: 150\n  tick_rate: Hz30\n",
         [](auto& c) {
             c.general.show_time = false;
             c.general.scale_percent = 150;
             c.general.tick_rate = config::TickRate::Hz30;
         }},
        {"unknown_top_level_key_is_skipped", "from_newer_version:\n  deep: [1, {a: b}]\nvisibility:\n  header: false\n",
         [](auto& c) { c.visibility.header = false; }},
        {"general_twice", "general: {}\ngeneral: {}\n", {}, "duplicate field `general`"},
        {"empty_panes_is_default", "panes:\n"},
        {"null_panes_fails", "panes: ~\n", {}, "expected struct Panes"},
        {"null_root_fails", "~\n", {}, "expected struct Config"},
        {"unknown_pane_kind_is_skipped", "panes:\n  pane_of_newer_version: {x: 1}\n"},
        {"chart_two_keys", "panes:\n  chart:\n    font_size: 14\n    trades_limit: 7\n",
         [](auto& c) {
             c.panes.chart.font_size = 14.0F;
             c.panes.chart.trades_limit = 7;
         }},
        {"empty_chart_is_default", "panes:\n  chart:\n"},
        {"null_chart_fails", "panes:\n  chart: ~\n", {}, "expected struct Chart"},
        {"quoted_empty_chart_fails", "panes:\n  chart: ''\n", {}, "expected struct Chart"},
        {"empty_indicators_miss_volume", "panes:\n  chart:\n    indicators:\n", {}, "missing field `volume`"},
        {"indicator_volume_needs_every_key", "panes:\n  chart:\n    indicators:\n      volume:\n        space_ratio: 0.3\n",
         {}, "missing field `currency_type`"},
        {"time_frame_needs_interval", "panes:\n  chart:\n    default_time_frame:\n      unit: Hour\n", {},
         "missing field `interval`"},
        {"override_key_is_case_sensitive", "panes:\n  chart:\n    exchange_overrides:\n      binance:\n", {},
         "Unknown exchange: binance"},
        {"empty_override_is_a_default_record", "panes:\n  chart:\n    exchange_overrides:\n      Binance:\n",
         [](auto& c) { c.panes.chart.exchange_overrides[ExchangeName::Binance] = {}; }},
        {"repeated_override_keeps_the_later",
         "panes:\n  chart:\n    exchange_overrides:\n      Bybit: {trades_limit: 3}\n      Bybit: {trades_limit: 4}\n",
         [](auto& c) { c.panes.chart.exchange_overrides[ExchangeName::Bybit].trades_limit = 4; }},
        {"null_overrides_fail", "panes:\n  chart:\n    exchange_overrides: ~\n", {}, "invalid type"},
        {"empty_recurring_orders_is_quote", "panes:\n  recurring_orders:\n"},
        {"deviation_capture_reads", "panes:\n  deviation_capture:\n    currency_type: Base\n",
         [](auto& c) { c.panes.deviation_capture.currency_type = CurrencyType::Base; }},
        {"empty_tables_miss_font_size", "panes:\n  tables:\n", {}, "missing field `font_size`"},
        {"empty_watchlist_is_default", "panes:\n  watchlist:\n"},
        {"analysis_missing_keys_default", "panes:\n  analysis:\n    flush_interval_sec: 10\n",
         [](auto& c) { c.panes.analysis.flush_interval_sec = 10; }},
        {"links_with_count_alone", "panes:\n  links:\n    count: 5\n", {}, "missing field `show_linked`"},
        {"empty_links_miss_count", "panes:\n  links:\n", {}, "missing field `count`"},
        {"links_read_as_stored", "panes:\n  links:\n    count: 7\n    show_linked: false\n    show_linked_quote: true\n",
         [](auto& c) { c.panes.links = {7, false, true}; }},
        {"link_count_beyond_u32", "panes:\n  links:\n    count: 4294967296\n    show_linked: true\n"
                                  "    show_linked_quote: true\n",
         {}, "invalid value"},
    };
}

class ConfigRead : public ::testing::TestWithParam<ConfigReadCase> {};

TEST_P(ConfigRead, MatchesTable) {
    const auto& c = GetParam();
    const auto got = codec::from_yaml<config::Config>(c.yaml);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? std::string("read") : got.error().to_string());
    if (!got) {
        EXPECT_NE(got.error().to_string().find(c.error), std::string::npos) << got.error().to_string();
        return;
    }
    config::Config expected;
    c.expect(expected);
    EXPECT_EQ(*got, expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigRead, ::testing::ValuesIn(config_read_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigDefaults, AreTheDocumentedValues) {
    const config::Config c;
    EXPECT_EQ(c.panes.chart.default_time_frame.unit, TimeUnit::Minute);
    EXPECT_EQ(c.panes.chart.default_time_frame.interval, 15u);
    EXPECT_EQ(c.panes.chart.font_size, 12.0F);
    EXPECT_EQ(c.panes.chart.indicators.volume, (config::VolumeIndicator{0.2F, CurrencyType::Quote, false}));
    EXPECT_EQ(c.panes.chart.trades_limit, 50u);
    EXPECT_TRUE(c.panes.chart.compact_small_prices && c.panes.chart.volume_hover_tooltip);
    EXPECT_FALSE(c.panes.chart.show_trades || c.panes.chart.show_position || c.panes.chart.show_volume);
    EXPECT_EQ(c.panes.recurring_orders.currency_type, CurrencyType::Quote);
    EXPECT_EQ(c.panes.tables.font_size, 14u);
    EXPECT_EQ(c.panes.watchlist.refresh_interval_sec, 5u);
    EXPECT_EQ(c.panes.analysis, (config::AnalysisConfig{5, 30, 300}));
    EXPECT_EQ(c.panes.links, (config::LinksConfig{100, true, false}));
    EXPECT_EQ(c.hotkeys, config::Hotkeys{});
}

TEST(ConfigWrite, EverySectionReadsBackAsWritten) {
    config::Config c;
    c.general.show_time = false;
    c.panes.chart.top_padding = 40;
    c.panes.chart.exchange_overrides[ExchangeName::Okx].trades_limit = 9;
    c.panes.order_book.max_depth = 120;
    c.panes.tables.trades.visibility.funding = true;
    c.panes.analysis.equity_snapshot_sec = 600;
    c.panes.links.show_linked = false;
    c.visibility.trading_locker = false;
    c.sounds.alarm.enabled = false;
    const auto yaml = codec::to_yaml(c);
    ASSERT_TRUE(yaml) << yaml.error().to_string();
    const auto read = codec::from_yaml<config::Config>(*yaml);
    ASSERT_TRUE(read) << read.error().to_string() << "\n" << *yaml;
    EXPECT_EQ(*read, c);
}

TEST(ConfigWrite, HotkeysNeverEnterTheSettingsFile) {
    config::Config c;
    c.hotkeys.version = 3;
    const auto yaml = codec::to_yaml(c);
    ASSERT_TRUE(yaml) << yaml.error().to_string();
    EXPECT_EQ(yaml->find("hotkeys"), std::string::npos);
    EXPECT_EQ(codec::from_yaml<config::Config>(*yaml).value().hotkeys, config::Hotkeys{});
}

TEST(ChartConfigWrite, OverridesStandOnlyWhenThereAreSome) {
    config::ChartConfig chart;
    EXPECT_EQ(codec::to_yaml(chart).value(),
              "default_time_frame:\n  unit: Minute\n  interval: 15\nfont_size: 12.0\nshow_volume: false\n"
              "indicators:\n  volume:\n    space_ratio: 0.2\n    currency_type: Quote\n    along_with_chart: false\n"
              "compact_small_prices: true\ntop_padding: 0\nbottom_padding: 0\nvolume_hover_tooltip: true\n"
              "show_trades: false\nshow_position: false\ntrades_limit: 50\n");
    chart.exchange_overrides[ExchangeName::Binance].font_size = 9.0F;
    const auto yaml = codec::to_yaml(chart).value();
    EXPECT_NE(yaml.find("exchange_overrides:\n  Binance:\n    default_time_frame:\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("\n    font_size: 9.0\n"), std::string::npos) << yaml;
    EXPECT_EQ(codec::from_yaml<config::ChartConfig>(yaml).value(), chart);
}

TEST(ChartConfigWrite, NotANumberFontSizeRoundTrips) {
    config::ChartConfig chart;
    chart.font_size = std::numeric_limits<float>::quiet_NaN();
    const auto yaml = codec::to_yaml(chart).value();
    EXPECT_NE(yaml.find("font_size: .nan\n"), std::string::npos) << yaml;
    EXPECT_TRUE(std::isnan(codec::from_yaml<config::ChartConfig>(yaml).value().font_size));
}

struct ChartBoundsCase {
    std::string_view name;
    std::uint32_t top, bottom, limit;
    std::uint32_t top_after, bottom_after, limit_after;
};

constexpr ChartBoundsCase chart_bounds_cases[] = {
    {"inside_stays", 500, 0, 1, 500, 0, 1},
    {"paddings_capped", 501, 90000, 500, 500, 500, 500},
    {"zero_limit_becomes_one", 0, 0, 0, 0, 0, 1},
    {"limit_capped", 0, 0, 501, 0, 0, 500},
};

class ChartBounds : public ::testing::TestWithParam<ChartBoundsCase> {};

TEST_P(ChartBounds, HoldsTheRanges) {
    const auto& c = GetParam();
    config::ChartConfig chart;
    chart.top_padding = c.top;
    chart.bottom_padding = c.bottom;
    chart.trades_limit = c.limit;
    chart.exchange_overrides[ExchangeName::Gate].trades_limit = c.limit;
    config::sanitize_chart_config(chart);
    EXPECT_EQ(chart.top_padding, c.top_after);
    EXPECT_EQ(chart.bottom_padding, c.bottom_after);
    EXPECT_EQ(chart.trades_limit, c.limit_after);
    EXPECT_EQ(chart.exchange_overrides[ExchangeName::Gate].trades_limit, c.limit_after);
}

INSTANTIATE_TEST_SUITE_P(Chart, ChartBounds, ::testing::ValuesIn(chart_bounds_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChartBounds, OverridesShareTheMainTextSizeAndVolumeIndicatorOnly) {
    config::ChartConfig chart;
    chart.font_size = 15.0F;
    chart.show_volume = true;
    chart.indicators.volume.space_ratio = 0.4F;
    auto& entry = chart.exchange_overrides[ExchangeName::Kucoin];
    entry.font_size = 8.0F;
    entry.show_trades = true;
    entry.top_padding = 900;  // an override's paddings are its own
    config::sanitize_chart_config(chart);
    const auto& after = chart.exchange_overrides[ExchangeName::Kucoin];
    EXPECT_EQ(after.font_size, 15.0F);
    EXPECT_TRUE(after.show_volume);
    EXPECT_EQ(after.indicators.volume.space_ratio, 0.4F);
    EXPECT_TRUE(after.show_trades);
    EXPECT_EQ(after.top_padding, 900u);
}

struct OrderBookBoundsCase {
    std::string_view name;
    std::function<void(config::OrderBookConfig&)> set;
    std::function<void(config::OrderBookConfig&)> expect;  // applied to the record as set
};

std::vector<OrderBookBoundsCase> order_book_bounds_cases() {
    using quelt_core::util::Decimal;
    return {
        {"inside_stays", [](auto&) {}, [](auto&) {}},
        {"depth_low", [](auto& c) { c.max_depth = 9; }, [](auto& c) { c.max_depth = 10; }},
        {"depth_high", [](auto& c) { c.max_depth = 1001; }, [](auto& c) { c.max_depth = 1000; }},
        {"scroll_zero", [](auto& c) { c.scroll_step = 0; }, [](auto& c) { c.scroll_step = 1; }},
        {"scroll_high", [](auto& c) { c.scroll_step = 21; }, [](auto& c) { c.scroll_step = 20; }},
        {"sml_zero", [](auto& c) { c.sml_threshold_pct = Decimal{0}; }, [](auto& c) { c.sml_threshold_pct = Decimal{20}; }},
        {"sml_hundred", [](auto& c) { c.sml_threshold_pct = Decimal{100}; },
         [](auto& c) { c.sml_threshold_pct = Decimal{20}; }},
        {"sml_inside", [](auto& c) { c.sml_threshold_pct = Decimal{99}; }, [](auto&) {}},
        {"prints", [](auto& c) { c.trades.visible = 5000; c.trades.print_decimals = 9; },
         [](auto& c) { c.trades.visible = 1000; c.trades.print_decimals = 8; }},
        {"fonts", [](auto& c) {
             c.fonts.order_book = {9, true};
             c.fonts.trade_print = {65, true};
             c.fonts.trade_print_value = {5, true};
             c.fonts.volume_presets.bold = true;
             c.fonts.scale.bold = true;
         },
         [](auto& c) {
             c.fonts.order_book = {10, false};
             c.fonts.trade_print = {64, false};
             c.fonts.trade_print_value.size = 6;  // keeps its bold flag
             c.fonts.volume_presets.bold = false;
         }},
        {"presets_zero", [](auto& c) { c.volume_presets.presets = 0; }, [](auto& c) { c.volume_presets.presets = 1; }},
        {"display", [](auto& c) {
             c.display.volume_column_width = 39;
             c.display.price_right_space_width = 201;
             c.display.volume_decimals = 9;
         },
         [](auto& c) {
             c.display.volume_column_width = 40;
             c.display.price_right_space_width = 200;
             c.display.volume_decimals = 8;
         }},
        {"cluster", [](auto& c) {
             c.cluster.tick_step = 0;
             c.cluster.history_bars = 0;
             c.cluster.stacked_min_length = 1;
             c.cluster.imbalance_threshold = Decimal{-1};
             c.cluster.bar_width = 29;
             c.cluster.pane_width = 0;
             c.cluster.font_size = 19;
         },
         [](auto& c) {
             c.cluster.tick_step = 1;
             c.cluster.history_bars = 1;
             c.cluster.stacked_min_length = 2;
             c.cluster.imbalance_threshold = Decimal{3};
             c.cluster.bar_width = 30;
             c.cluster.pane_width = 30;
             c.cluster.font_size = 18;
         }},
    };
}

class OrderBookBounds : public ::testing::TestWithParam<OrderBookBoundsCase> {};

TEST_P(OrderBookBounds, HoldsTheRanges) {
    const auto& c = GetParam();
    config::OrderBookConfig got;
    c.set(got);
    auto expected = got;
    c.expect(expected);
    config::sanitize_order_book_config(got);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(OrderBook, OrderBookBounds, ::testing::ValuesIn(order_book_bounds_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrderBookBounds, OverridesShareTheMainLookAndKeepTheirPresets) {
    config::OrderBookConfig main;
    main.fonts.ping.size = 15;
    main.show_sml = false;
    main.cluster.bar_width = 50;
    main.display.price_right_space_width = 30;
    auto& same_side = main.exchange_overrides[ExchangeName::Binance];
    same_side.max_depth = 5000;
    same_side.volume_presets.presets = 0;
    same_side.display.price_right_space_width = 90;
    auto& other_side = main.exchange_overrides[ExchangeName::Okx];
    other_side.display.cancel_button_on_left = !main.display.cancel_button_on_left;
    other_side.display.price_right_space_width = 90;
    config::sanitize_order_book_config(main);
    const auto& a = main.exchange_overrides[ExchangeName::Binance];
    EXPECT_EQ(a.fonts, main.fonts);
    EXPECT_FALSE(a.show_sml);
    EXPECT_EQ(a.cluster.bar_width, 50u);
    EXPECT_EQ(a.max_depth, 1000u);
    EXPECT_EQ(a.volume_presets.presets, 0u);
    EXPECT_EQ(a.display.price_right_space_width, 30u);
    EXPECT_EQ(main.exchange_overrides[ExchangeName::Okx].display.price_right_space_width, 90u);
}

TEST(SettleLoadedConfig, ForcesTheLinkCountAndChartBounds) {
    config::Config c;
    c.panes.links = {3, false, true};
    c.panes.chart.trades_limit = 0;
    c.panes.order_book.max_depth = 1;
    config::settle_loaded_config(c);
    EXPECT_EQ(c.panes.order_book.max_depth, 10u);
    EXPECT_EQ(c.panes.links, (config::LinksConfig{100, false, true}));
    EXPECT_EQ(c.panes.chart.trades_limit, 1u);
}

}  // namespace
