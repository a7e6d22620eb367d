#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/general.h"
#include "core/storage/config/local_api.h"
#include "core/storage/config/market_filters.h"
#include "core/storage/config/screener_columns.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/storage/config/sounds.h"
#include "core/storage/config/tables.h"
#include "core/storage/data/connection.h"
#include "core/storage/data/proxy.h"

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

TEST(MatchProxyKeys, ACollectionKeyFailsTheRecord) {
    for (const auto* text : {"[a, b]: 1\nname: a\n", "{a: 1}: 1\nname: a\n"}) {
        const auto got = codec::from_yaml<data::Proxy>(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().kind, K::invalid_type) << got.error().to_string();
        EXPECT_EQ(got.error().expected, "field identifier");
    }
}

}  // namespace
