#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/price_alerts/price_levels.h"
#include "core/storage/config/general.h"
#include "core/storage/config/local_api.h"
#include "core/storage/config/market_filters.h"
#include "core/storage/config/panes/chart_pane.h"
#include "core/storage/config/panes/density_bundle.h"
#include "core/storage/config/panes/order_book.h"
#include "core/storage/config/panes/order_book_pane.h"
#include "core/storage/config/panes/prints_columns.h"
#include "core/storage/config/panes/watchlist_filter.h"
#include "core/storage/config/screener_columns.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/storage/config/sounds.h"
#include "core/storage/config/tables.h"
#include "core/storage/data/connection.h"
#include "core/storage/data/exchanges_view.h"
#include "core/storage/data/proxy.h"
#include "core/storage/data/screener_defaults.h"
#include "core/storage/keys.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
namespace data = quelt_core::storage::data;
using Keys = std::vector<std::string>;

// A record's stored keys in declaration order: key i yields field i, and
// any other key the number one past the last field.
struct KeyTable {
    std::string name;
    codec::RecordInfo info;
    Keys keys;
};

template <class T>
KeyTable keys_of(std::string name, Keys keys) {
    return {std::move(name), codec::record_info<T>(), std::move(keys)};
}

std::vector<KeyTable> key_tables() {
    return {
        keys_of<config::General>(
            "General",
            {"trading_enabled", "timezone", "show_time", "start_maximized", "language", "compact_account_labels",
             "account_label_max_chars", "compact_table_prices", "compact_table_volumes", "error_reporting",
             "clock_detached", "clock_detached_size", "clock_position", "millisecond_digits", "tick_rate",
             "scale_percent", "tab_label_size", "alarm_enabled", "alarm_time", "tf_alarm_enabled", "tf_alarm_interval",
             "settings_modal_offset", "markets_modal_offset", "order_book_settings_modal_offset",
             "watchlist_filter_modal_offset", "screener_filter_modal_offset", "finres_modal_size",
             "journal_modal_size", "settings_modal_size", "markets_modal_size", "order_book_settings_modal_size",
             "watchlist_filter_modal_size", "screener_filter_modal_size", "notifications_modal_size", "local_api"}),
        keys_of<config::LocalApiConfig>("LocalApiConfig", {"enabled", "port", "target"}),
        keys_of<config::SoundsConfig>(
            "SoundsConfig",
            {"enabled", "order_filled", "order_placed", "order_canceled", "price_level_alert", "signal_level",
             "large_trade_alert", "spread_jump_alert", "conditional_filled", "large_book_volume_alert",
             "large_volume_1_alert", "large_volume_2_alert", "order_placed_limit", "order_placed_market",
             "order_placed_stop_market", "order_placed_stop_limit", "order_placed_trailing", "order_rejected",
             "cancel_failed", "ws_disconnected", "ws_reconnected", "auth_failed", "alarm",
             "large_trade_min_size_quote", "spread_jump_percent", "large_book_volume_min_quote"}),
        keys_of<config::Font>("Font", {"size", "bold"}),
        keys_of<config::Visibility>("Visibility", {"header", "trading_locker"}),
        keys_of<config::SoundEvent>("SoundEvent", {"enabled", "file"}),
        keys_of<config::VolumesQuote>("VolumesQuote", {"persist_user_values", "default", "exchanges"}),
        keys_of<config::RecurringOrdersConfig>("RecurringOrdersConfig", {"currency_type"}),
        keys_of<config::DeviationCaptureConfig>("DeviationCaptureConfig", {"currency_type"}),
        keys_of<data::Connection>("Connection",
                                  {"id", "exchange_name", "futures", "spot", "forex", "moex", "enabled", "name",
                                   "api_key", "api_secret", "pass", "u_id", "proxy", "pub_key", "access_token",
                                   "refresh_token", "ctid_account_id", "color"}),
        keys_of<data::Proxy>("Proxy", {"name", "scheme", "address", "username", "password"}),
        keys_of<config::TradesFilter>("TradesFilter", {"exchange", "market_type", "connection", "symbol"}),
        keys_of<config::TradesVisibility>("TradesVisibility",
                                          {"date", "time", "exchange", "market_type", "connection", "symbol", "action",
                                           "price", "quantity", "quote_quantity", "pnl", "commission", "funding"}),
        keys_of<config::BalancesFilter>("BalancesFilter", {"exchange", "market_type", "connection", "asset",
                                                           "show_other_coins", "hide_below"}),
        keys_of<config::PositionsFilter>("PositionsFilter", {"exchange", "connection", "symbol", "hide_below"}),
        keys_of<config::PositionsVisibility>("PositionsVisibility",
                                             {"exchange", "connection", "symbol", "side", "avg_price", "quantity",
                                              "quote_quantity", "percent", "pnl", "close"}),
        keys_of<config::ColumnVisibility>("ColumnVisibility",
                                          {"time", "source", "exchange", "tags", "spread", "volume", "pnl"}),
        keys_of<config::ColumnWidthsState>("ColumnWidthsState", {"time", "source", "symbol", "exchange", "tags",
                                                                 "spread", "volume", "pnl"}),
        keys_of<config::SectionFilter>(
            "SectionFilter",
            {"side_marks", "status_marks", "event_marks", "min_initial", "max_initial", "min_current", "max_current",
             "min_eaten", "max_eaten", "min_distance", "max_distance", "min_touch", "max_touch", "min_lifetime",
             "max_lifetime", "avg_multiplier"}),
        keys_of<config::OrderBookConfig>(
            "OrderBookConfig",
            {"max_depth", "scroll_step", "auto_center_threshold", "max_volume_percentile", "dynamic_price_rescale",
             "show_arbitrage", "show_sml", "sml_threshold_pct", "sml_auto_sl", "sml_order_type", "values_in",
             "show_ping_duration", "trades", "trading", "instant_order_display", "fonts", "volume_presets", "display",
             "cluster", "exchange_overrides"}),
        keys_of<config::OrderBookTradesConfig>("OrderBookTradesConfig",
                                               {"visible", "grouping_interval", "extend_grouping", "min_size_filter",
                                                "min_size_keep_gap", "min_value_label", "values_in", "print_decimals"}),
        keys_of<config::ClusterConfig>("ClusterConfig",
                                       {"tick_step", "history_bars", "time_frame", "imbalance_threshold",
                                        "imbalance_min_volume", "stacked_min_length", "values_in", "hide_volume_below",
                                        "bar_width", "pane_width", "font_size", "default_enabled",
                                        "default_render_mode"}),
        keys_of<config::Fonts>("Fonts", {"order_book", "total_placed_orders", "scale", "ping", "position",
                                         "volume_presets", "trade_print", "trade_print_value", "trade_print_max"}),
        keys_of<config::VolumePresetsConfig>("VolumePresetsConfig", {"values_in", "presets", "quote"}),
        // "balance_decimals" also yields 3: see DisplayVolumeDecimals.
        keys_of<config::OrderBookDisplayConfig>(
            "OrderBookDisplayConfig",
            {"volume_column_width", "price_right_space_width", "number_format", "volume_decimals",
             "cancel_button_on_left", "intermediate_levels_multiplier", "main_levels_multiplier", "bold_main_levels",
             "cumulative_volume", "compact_volumes", "conditional_show_volume", "conditional_show_percent",
             "user_order_text_align", "conditional_orders_enabled", "auto_volume_fill", "manual_volume_fill",
             "large_volume_1", "large_volume_1_alert", "large_volume_2", "large_volume_2_alert",
             "large_volume_alert_max_distance", "large_print_alert", "large_print_min_size", "show_connection_label",
             "show_funding"}),
        keys_of<config::ChartPane>("ChartPane", {"exchange", "symbol_pair", "time_frame", "volume", "drawings_panel",
                                                 "drawings_panel_pinned", "drawings", "secondary_exchange",
                                                 "secondary_symbol_pair", "secondary_symbol"}),
        keys_of<config::ChartEmptyLinkedPane>("ChartEmptyLinkedPane", {"exchange", "symbol", "time_frame"}),
        keys_of<config::WatchlistFilter>("WatchlistFilter", {"min_change", "max_change", "min_volume", "max_volume",
                                                             "min_price", "max_price", "quote_asset",
                                                             "favorites_only"}),
        keys_of<config::PrintsColumnVisibility>("PrintsColumnVisibility",
                                                {"time", "exchange", "side", "volume", "prints"}),
        keys_of<config::PrintsColumnWidthsState>("PrintsColumnWidthsState",
                                                 {"time", "symbol", "exchange", "side", "volume", "prints"}),
        keys_of<config::DensityFiltersBundle>("DensityFiltersBundle", {"version", "filters", "columns", "column_order",
                                                                       "column_widths", "hide_usdt"}),
        keys_of<data::ScreenerDefaults>("ScreenerDefaults", {"density"}),
        keys_of<data::ExchangesViewState>("ExchangesViewState", {"default", "hide_quote_assets", "exchanges"}),
        keys_of<config::OrderBookPane>("OrderBookPane",
                                       {"exchange", "api_key", "symbol_pair", "scale", "volumes_base", "volumes_quote",
                                        "cluster_enabled", "cluster_render_mode", "cluster_volume_fill",
                                        "arbitrage_group", "arbitrage_direction", "sml_volume", "sml_threshold_pct",
                                        "sml_sl_pct", "volume_fill", "overridden_fields", "field_overrides"}),
        keys_of<config::OrderBookEmptyLinkedPane>("OrderBookEmptyLinkedPane", {"exchange", "symbol", "api_key"}),
        keys_of<config::RecurringOrdersEmptyLinkedPane>("RecurringOrdersEmptyLinkedPane",
                                                        {"exchange", "pair", "api_key"}),
        keys_of<quelt_core::price_alerts::PriceLevel>("PriceLevel", {"price", "direction", "note", "one_shot"}),
        keys_of<quelt_core::storage::DrawingsKey>("DrawingsKey", {"exchange", "pair"}),
    };
}

class RecordKeys : public ::testing::TestWithParam<KeyTable> {};

TEST_P(RecordKeys, EachKeyYieldsItsFieldAndAnyOtherTheIgnoreValue) {
    const auto& t = GetParam();
    ASSERT_EQ(t.info.size(), t.keys.size());
    for (std::size_t i = 0; i < t.keys.size(); ++i) EXPECT_EQ(t.info.match(t.keys[i]), i) << t.keys[i];
    const std::string first = t.keys.front();
    std::string upper = first;
    upper[0] = char(upper[0] - 'a' + 'A');
    for (const std::string& other : {upper, first + " ", " " + first, std::string("1"), std::string("~"),
                                     std::string("true"), std::string("")})
        EXPECT_EQ(t.info.match(other), t.keys.size()) << "'" << other << "'";
}

INSTANTIATE_TEST_SUITE_P(Stored, RecordKeys, ::testing::ValuesIn(key_tables()),
                         [](const auto& info) { return info.param.name; });

TEST(MatchGeneralKeys, KeysOfEveryStyleAreTextAndUnmatchedValuesAreSkipped) {
    const auto got = codec::from_yaml<config::General>(
        "'tick_rate': Hz30\n"
        "\"Timezone\": +05:00\n"
        "'timezone ': {deep: [1, {x: 2}]}\n"
        "!!str show_time: false\n"
        "? |-\n  start_maximized\n: false\n"
        "true: 1\n~: 2\n1: 3\n");
    ASSERT_TRUE(got) << got.error().to_string();
    config::General expected;
    expected.tick_rate = config::TickRate::Hz30;
    expected.show_time = false;
    expected.start_maximized = false;
    EXPECT_EQ(*got, expected);
}

TEST(MatchGeneralKeys, AQuotedAndAPlainKeyAreTheSameField) {
    const auto twice = codec::from_yaml<config::General>("tick_rate: Hz30\n'tick_rate': Hz60\n");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().kind, K::duplicate_field);
    EXPECT_EQ(twice.error().key, "tick_rate");
}

TEST(MatchProxyKeys, AnAliasedKeyIsItsAnchoredText) {
    const auto got = codec::from_yaml<std::vector<data::Proxy>>(
        "- &n name: a\n  scheme: Http\n  address: 'h:1'\n  username: ''\n  password: ''\n"
        "- *n : b\n  scheme: Socks5\n  address: 'h:2'\n  username: ''\n  password: ''\n");
    ASSERT_TRUE(got) << got.error().to_string();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[1].name, "b");
    EXPECT_EQ((*got)[1].scheme, data::ProxyScheme::Socks5);
}

TEST(MatchProxyKeys, ACollectionOrNonUtf8KeyFailsTheRecord) {
    for (const auto* text : {"[a, b]: 1\nname: a\n", "{a: 1}: 1\nname: a\n", "\xFF: 1\nname: a\n"}) {
        const auto got = codec::from_yaml<data::Proxy>(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().kind, K::invalid_type) << got.error().to_string();
        EXPECT_EQ(got.error().expected, "field identifier");
    }
}

}  // namespace
