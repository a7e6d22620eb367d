#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/tables.h"

namespace {

using namespace stored_form_test;
using namespace quelt_core::storage::config;

template <class T>
void expect_reads(std::span<const ReadCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read(c);
    }
}

const TablesPane default_trades = tables_pane::Trades{};

TEST(TablesPaneStoredForm, DefaultTradesPaneWrittenAsStored) {
    EXPECT_EQ(codec::to_ron_compact(default_trades).value(),
              "Trades((settings:(max_period:7,merge_by_order:true,compact_symbols:true,grouping:None),"
              "filter:(exchange:None,market_type:None,connection:None,symbol:None),"
              "visibility:(date:true,time:true,exchange:true,market_type:true,connection:false,symbol:true,"
              "action:true,price:true,quantity:true,quote_quantity:false,pnl:true,commission:false,funding:false)))");
    // 81, "Trades", 83, "settings", 84, "max_period", 7, "merge_by_order", true,
    // "compact_symbols", true, "grouping", nil, "filter", 84, "exchange", nil
    EXPECT_TRUE(msgpack_hex(default_trades)
                    .starts_with("81 a6 54 72 61 64 65 73 83 a8 73 65 74 74 69 6e 67 73 84 aa 6d 61 78 5f 70 65 72 "
                                 "69 6f 64 07 ae 6d 65 72 67 65 5f 62 79 5f 6f 72 64 65 72 c3 af 63 6f 6d 70 61 63 "
                                 "74 5f 73 79 6d 62 6f 6c 73 c3 a8 67 72 6f 75 70 69 6e 67 c0 a6 66 69 6c 74 65 72 "
                                 "84 a8 65 78 63 68 61 6e 67 65 c0"))
        << msgpack_hex(default_trades);
    const auto yaml = codec::to_yaml(default_trades).value();
    EXPECT_TRUE(yaml.starts_with("!Trades\nsettings:\n  max_period: 7\n")) << yaml;
}

std::vector<TablesPane> sample_panes() {
    TradesConfig trades;
    trades.settings = {
        .max_period = {std::chrono::days{-3}}, .merge_by_order = false, .grouping = TradesColumn::Symbol};
    trades.filter = {.exchange = ExchangeName::Bybit, .market_type = MarketType::Futures, .connection = "main",
                     .symbol = SymbolPair{"BTC", "USDT"}};
    trades.visibility.commission = true;
    PositionsConfig positions;
    positions.settings = {.compact_symbols = false, .grouping = PositionsColumn::AvgPrice};
    positions.filter = {.connection = "yes", .hide_below = "0.5"};
    positions.visibility.close = true;
    BalancesConfig balances;
    balances.settings.grouping = BalancesColumn::Asset;
    balances.filter = {.exchange = ExchangeName::Binance, .asset = "null", .show_other_coins = true,
                       .hide_below = "about ten"};
    balances.visibility.reset = true;
    return {tables_pane::Trades{trades}, tables_pane::Positions{positions}, tables_pane::Balances{balances},
            tables_pane::Trades{TradesConfig{.settings = {.max_period = {std::chrono::days{0}}}}}};
}

TEST(TablesPaneStoredForm, RoundTripsInEveryEncoding) {
    for (const auto& pane : sample_panes()) {
        SCOPED_TRACE(pane.index());
        const auto yaml = codec::to_yaml(pane).value();
        EXPECT_EQ(codec::from_yaml<TablesPane>(yaml).value(), pane) << yaml;
        EXPECT_EQ(codec::from_ron<TablesPane>(codec::to_ron_pretty(pane).value()).value(), pane);
        for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
            EXPECT_EQ(codec::from_msgpack<TablesPane>(codec::to_msgpack(pane, {form}).value()).value(), pane);
    }
    const auto positions = codec::to_yaml(sample_panes()[1]).value();
    EXPECT_NE(positions.find("hide_below: '0.5'"), std::string::npos) << positions;
    EXPECT_NE(positions.find("connection: 'yes'"), std::string::npos) << positions;
}

// The three tables' settings in YAML: every section required, in order.
constexpr std::string_view trades_settings = "settings: {max_period: 7, merge_by_order: true, compact_symbols: true}\n";
constexpr std::string_view trades_visibility =
    "visibility: {date: true, time: true, exchange: true, market_type: true, connection: false, symbol: true,"
    " action: true, price: true, quantity: true, pnl: true}\n";
constexpr std::string_view positions_visibility =
    "visibility: {exchange: true, connection: false, symbol: true, side: true, avg_price: true, quantity: true,"
    " quote_quantity: true, percent: true, pnl: true}\n";

TEST(TableConfigYaml, SectionsAreRequiredInOrder) {
    const std::string trades_any_order =
        std::string(trades_visibility) + "note: [1, 2]\nfilter: {}\n" + std::string(trades_settings);
    const std::string positions_without_visibility = "settings: {compact_symbols: true}\nfilter: {}\n";
    const std::string positions_twice = positions_without_visibility + "filter: {}\n";
    const std::string positions_settings_only = "settings: {compact_symbols: true}\n";
    const std::string positions_complete = positions_without_visibility + std::string(positions_visibility);
    const std::string trades_visibility_incomplete =
        std::string(trades_settings) + "filter: {}\nvisibility: {date: true}\n";
    const ReadCase<TradesConfig> trades[] = {
        {"any_order_extra_key", E::yaml, trades_any_order, TradesConfig{}},
        {"empty", E::yaml, "", {}, K::missing_field, "settings"},
        {"null", E::yaml, "~", {}, K::invalid_type, "struct TradesConfig"},
        {"visibility_incomplete", E::yaml, trades_visibility_incomplete, {}, K::missing_field, "time"},
    };
    const ReadCase<PositionsConfig> positions[] = {
        {"without_visibility", E::yaml, positions_without_visibility, {}, K::missing_field, "visibility"},
        {"without_filter_and_visibility", E::yaml, positions_settings_only, {}, K::missing_field, "filter"},
        {"filter_twice", E::yaml, positions_twice, {}, K::duplicate_field, "filter"},
        {"empty", E::yaml, "", {}, K::missing_field, "settings"},
        {"complete", E::yaml, positions_complete, PositionsConfig{}},
    };
    const ReadCase<BalancesConfig> balances[] = {
        {"empty", E::yaml, "", {}, K::missing_field, "settings"},
        {"sections_without_required_flags", E::yaml, "settings: {}\nfilter: {}\nvisibility: {}\n", {},
         K::missing_field, "exchange"},
    };
    expect_reads<TradesConfig>(trades);
    expect_reads<PositionsConfig>(positions);
    expect_reads<BalancesConfig>(balances);
}

std::string hex_of(const auto& value, codec::MsgpackRecordForm form = codec::MsgpackRecordForm::map) {
    return msgpack_hex(value, form);
}

TEST(TablesPaneMsgpack, VariantByNameIndexOrBytesAndRecordAsMapOrArray) {
    const BalancesConfig balances = std::get<tables_pane::Balances>(sample_panes()[2]).config;
    const auto body = hex_of(balances);
    const TablesPane want = tables_pane::Balances{balances};
    for (const auto* variant : {"a8 42 61 6c 61 6e 63 65 73", "02", "c4 08 42 61 6c 61 6e 63 65 73"}) {
        SCOPED_TRACE(variant);
        const auto r = codec::from_msgpack<TablesPane>(from_hex("81 " + std::string(variant) + " " + body));
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(*r, want);
    }
    const auto index_three = codec::from_msgpack<TablesPane>(from_hex("81 03 " + body));
    ASSERT_FALSE(index_three.has_value());
    EXPECT_EQ(index_three.error().message_text(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
    const auto unknown = codec::from_msgpack<TablesPane>(from_hex("81 a6 4c 65 64 67 65 72 " + body));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message_text(),
              "unknown variant `Ledger`, expected one of `Trades`, `Positions`, `Balances`");

    // Positions: sections as a map, or as an array of the three (in either form).
    const PositionsConfig positions = std::get<tables_pane::Positions>(sample_panes()[1]).config;
    const std::string tag = "81 a9 50 6f 73 69 74 69 6f 6e 73 ";
    const std::string settings = hex_of(positions.settings), filter = hex_of(positions.filter),
                      visibility = hex_of(positions.visibility, codec::MsgpackRecordForm::array);
    const TablesPane want_positions = tables_pane::Positions{positions};
    EXPECT_EQ(codec::from_msgpack<TablesPane>(from_hex(tag + hex_of(positions))).value(), want_positions);
    EXPECT_EQ(codec::from_msgpack<TablesPane>(from_hex(tag + "93 " + settings + " " + filter + " " + visibility))
                  .value(),
              want_positions);
    const auto two = codec::from_msgpack<TablesPane>(from_hex(tag + "92 " + settings + " " + filter));
    ASSERT_FALSE(two.has_value());
    EXPECT_EQ(two.error().message_text(), "invalid length 2, expected struct PositionsConfig with 3 elements");
    const auto four =
        codec::from_msgpack<TablesPane>(from_hex(tag + "94 " + settings + " " + filter + " " + visibility + " c0"));
    ASSERT_FALSE(four.has_value());
    EXPECT_EQ(four.error().message_text(), "array had incorrect length, expected 3");
    const auto scalar = codec::from_msgpack<TablesPane>(from_hex(tag + "c3"));
    ASSERT_FALSE(scalar.has_value());
    EXPECT_EQ(scalar.error().kind, K::invalid_type);
}

// What each section takes when a key is missing: its value in the record's
// default, or a missing-field error for the keys that are required.
TEST(TableSections, MissingKeysTakeTheirRule) {
    const ReadCase<TradesVisibility> trades_visibility_cases[] = {
        {"later_columns_false", E::yaml, trades_visibility.substr(12), TradesVisibility{}},
        {"without_pnl", E::yaml, "{date: true, time: true, exchange: true, market_type: true, connection: false,"
                                 " symbol: true, action: true, price: true, quantity: true}", {}, K::missing_field,
         "pnl"},
        {"array_of_11", E::msgpack, "9b c3 c3 c3 c3 c2 c3 c3 c3 c3 c2 c3", TradesVisibility{}},
        {"array_of_10", E::msgpack, "9a c3 c3 c3 c3 c2 c3 c3 c3 c3 c2", {}, K::invalid_length,
         "struct TradesVisibility with 13 elements", 10},
    };
    const ReadCase<PositionsVisibility> positions_visibility_cases[] = {
        {"without_close", E::yaml, positions_visibility.substr(12), PositionsVisibility{}},
        {"without_quote_quantity", E::yaml, "{exchange: true, connection: false, symbol: true, side: true,"
                                            " avg_price: true, quantity: true, percent: true, pnl: true}", {},
         K::missing_field, "quote_quantity"},
    };
    const ReadCase<BalancesVisibility> balances_visibility_cases[] = {
        {"without_available_locked_reset", E::yaml, "{exchange: false, market_type: true, connection: false,"
                                                    " asset: true, amount: true, pnl: true}",
         BalancesVisibility{.exchange = false}},
        {"array_of_8", E::msgpack, "98 c3 c3 c2 c3 c3 c2 c2 c3",
         BalancesVisibility{.available = false, .locked = false}},
    };
    const ReadCase<BalancesFilter> balances_filter_cases[] = {
        {"empty_mapping", E::yaml, "{}", BalancesFilter{}},
        {"null_market", E::yaml, "{exchange: Okx, market_type: null}", BalancesFilter{.exchange = ExchangeName::Okx}},
        {"ron_named", E::ron, "BalancesFilter(asset: Some(\"BTC\"), market_type: None)",
         BalancesFilter{.asset = "BTC"}},
        {"lower_case_market", E::yaml, "{market_type: futures}", {}, K::unknown_variant, "futures"},
    };
    const ReadCase<PositionsFilter> positions_filter_cases[] = {
        {"without_hide_below", E::msgpack, "81 a6 73 79 6d 62 6f 6c c0", PositionsFilter{}},
    };
    const ReadCase<TradesFilter> trades_filter_cases[] = {
        {"map_without_fields", E::msgpack, "80", TradesFilter{}},
        {"array_of_3", E::msgpack, "93 c0 c0 c0", {}, K::invalid_length, "struct TradesFilter with 4 elements", 3},
    };
    const ReadCase<TradesSettings> trades_settings_cases[] = {
        {"grouping_missing_or_null", E::yaml, "{max_period: 7, merge_by_order: true, compact_symbols: true,"
                                              " grouping: null}", TradesSettings{}},
        {"grouping_by_name", E::ron, "(max_period: 7, merge_by_order: true, compact_symbols: true,"
                                     " grouping: Some(QuoteQuantity))",
         TradesSettings{.grouping = TradesColumn::QuoteQuantity}},
        {"grouping_unknown", E::ron, "(max_period: 7, merge_by_order: true, compact_symbols: true,"
                                     " grouping: Some(Ticker))", {}, K::unknown_variant, "Ticker"},
        {"without_merge_by_order", E::yaml, "{max_period: 7, compact_symbols: true}", {}, K::missing_field,
         "merge_by_order"},
        {"negative_days", E::msgpack, "83 aa 6d 61 78 5f 70 65 72 69 6f 64 fd ae 6d 65 72 67 65 5f 62 79 5f 6f 72 64 "
                                      "65 72 c3 af 63 6f 6d 70 61 63 74 5f 73 79 6d 62 6f 6c 73 c3",
         TradesSettings{.max_period = {std::chrono::days{-3}}}},
        {"days_beyond_a_clock", E::yaml, "{max_period: 106751991168, merge_by_order: true, compact_symbols: true}",
         {}, K::invalid_value, "a span of at most 106751991167 days"},
        {"days_not_whole", E::yaml, "{max_period: 1.5, merge_by_order: true, compact_symbols: true}", {},
         K::invalid_type, "i64"},
    };
    expect_reads<TradesVisibility>(trades_visibility_cases);
    expect_reads<PositionsVisibility>(positions_visibility_cases);
    expect_reads<BalancesVisibility>(balances_visibility_cases);
    expect_reads<BalancesFilter>(balances_filter_cases);
    expect_reads<PositionsFilter>(positions_filter_cases);
    expect_reads<TradesFilter>(trades_filter_cases);
    expect_reads<TradesSettings>(trades_settings_cases);

    const TradesSettings longest{.max_period = {std::chrono::days{-DaySpan::max_days}}};
    EXPECT_EQ(codec::from_msgpack<TradesSettings>(codec::to_msgpack(longest).value()).value(), longest);
}

}  // namespace
