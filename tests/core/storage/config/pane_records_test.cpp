#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/panes/chart_pane.h"
#include "core/storage/config/panes/density_bundle.h"
#include "core/storage/config/panes/prints_columns.h"
#include "core/storage/config/panes/watchlist_filter.h"
#include "core/storage/config/screener_columns.h"
#include "core/storage/config/watchlist_columns.h"
#include "core/util/decimal.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
namespace types = quelt_core::exchanges::types;
using quelt_core::util::Decimal;
using types::ExchangeName;
using types::MarketType;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

quelt_core::storage::DrawingPoint point(std::string_view time, std::string_view price) {
    return {quelt_core::storage::parse_rfc3339(time).value(), dec(price)};
}

// ------------------------------------------------------------ chart pane

constexpr std::string_view chart_market =
    "exchange: {name: Bybit, market_type: Futures}\n"
    "symbol_pair: {base: BTC, quote: USDT}\n"
    "time_frame: {unit: Minute, interval: 5}\n";

config::ChartPane plain_chart(bool volume) {
    config::ChartPane p;
    p.exchange = {ExchangeName::Bybit, MarketType::Futures};
    p.symbol_pair = {"BTC", "USDT"};
    p.time_frame = {types::TimeUnit::Minute, 5};
    p.volume = volume;
    return p;
}

const std::string chart_only_required = std::string(chart_market) + "volume: true\n";
const std::string chart_without_volume = std::string(chart_market) + "drawings_panel: true\n";
const std::string chart_with_extra = chart_only_required + "zoom: {deep: [1, {x: 2}]}\ndrawings_panel: ~\n";
const std::string chart_volume_twice = chart_only_required + "volume: false\n";

const ReadCase<config::ChartPane> chart_cases[] = {
    {"required_keys_only", E::yaml, chart_only_required, plain_chart(true)},
    {"without_volume", E::yaml, chart_without_volume, {}, K::missing_field, "volume"},
    {"empty_mapping_names_exchange", E::yaml, "{}", {}, K::missing_field, "exchange"},
    {"null_flag_refused", E::yaml, chart_with_extra, {}, K::invalid_type, "a boolean"},
    {"volume_twice", E::yaml, chart_volume_twice, {}, K::duplicate_field, "volume"},
    {"ron_without_panel_flags", E::ron,
     "(exchange:(name:Bybit,market_type:Futures),symbol_pair:(base:\"BTC\",quote:\"USDT\"),"
     "time_frame:(unit:Minute,interval:5),volume:false)",
     plain_chart(false)},
};

class ReadChartPane : public ::testing::TestWithParam<ReadCase<config::ChartPane>> {};
TEST_P(ReadChartPane, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadChartPane, ::testing::ValuesIn(chart_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A spread chart holding one drawing of every kind, locked and not.
config::ChartPane busy_chart() {
    using namespace config::drawing;
    const config::DrawingStyle themed{config::DrawingColor{config::drawing_color::Themed{config::ThemedColor::Axis}},
                                      2.5F, config::LineStyle::Dashed};
    const config::DrawingStyle custom{config::DrawingColor{config::drawing_color::Custom{0.5F, 0.25F, 1.0F, 1.0F}},
                                      1.0F, config::LineStyle::Solid};
    const auto a = point("2024-03-05T07:08:09Z", "64000.5");
    const auto b = point("2024-03-06T00:00:00.123456789Z", "0.00000001");
    auto p = plain_chart(true);
    p.drawings_panel = true;
    p.drawings.items = {
        {{0}, TrendLine{a, b, themed}},
        {{1}, Ray{b, a, custom}},
        {{2}, HLine{dec("1.5"), themed}},
        {{3}, VLine{a.time, custom}},
        {{4}, Cross{a, themed}},
        {{5}, Rect{a, b, custom}},
        {{6}, HorizontalLine{dec("1.5"), themed}},
        {{9}, HorizontalRay{b, custom}},
    };
    p.drawings.next_id = 10;
    p.drawings.locked = {{9}, {2}};
    p.secondary_exchange = types::Exchange{ExchangeName::Okx, MarketType::Spot};
    p.secondary_symbol_pair = types::SymbolPair{"ETH", "USDT"};
    p.secondary_symbol = "ETH-USDT";
    return p;
}

template <class T>
void expect_round_trips(const T& value) {
    const auto yaml = codec::to_yaml(value);
    ASSERT_TRUE(yaml) << yaml.error().to_string();
    const auto from_yaml = codec::from_yaml<T>(*yaml);
    ASSERT_TRUE(from_yaml) << from_yaml.error().to_string() << "\n" << *yaml;
    EXPECT_EQ(*from_yaml, value) << *yaml;

    for (const auto& ron : {codec::to_ron_pretty(value), codec::to_ron_compact(value)}) {
        ASSERT_TRUE(ron) << ron.error().to_string();
        const auto from_ron = codec::from_ron<T>(*ron);
        ASSERT_TRUE(from_ron) << from_ron.error().to_string() << "\n" << *ron;
        EXPECT_EQ(*from_ron, value) << *ron;
    }

    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array}) {
        const auto bytes = codec::to_msgpack(value, {.record_form = form});
        ASSERT_TRUE(bytes) << bytes.error().to_string();
        const auto from_msgpack = codec::from_msgpack<T>(*bytes);
        ASSERT_TRUE(from_msgpack) << from_msgpack.error().to_string() << "\n" << to_hex(*bytes);
        EXPECT_EQ(*from_msgpack, value);
    }
}

TEST(ChartPaneStoredForms, RoundTripsWithEveryDrawingKind) { expect_round_trips(busy_chart()); }

TEST(ChartPaneStoredForms, DrawingIdsAreParenthesisedInRonAndBareElsewhere) {
    config::DrawingsState s;
    s.items = {{{7}, config::drawing::HLine{dec("2"), config::DrawingStyle{}}}};
    s.next_id = 8;
    s.locked = {{7}};
    const auto ron = codec::to_ron_compact(s);
    ASSERT_TRUE(ron);
    EXPECT_NE(ron->find("items:[((7),HLine("), std::string::npos) << *ron;
    EXPECT_NE(ron->find("locked:[(7)]"), std::string::npos) << *ron;
    // The locked set is an array of plain integers.
    EXPECT_TRUE(msgpack_hex(s).ends_with("a6 6c 6f 63 6b 65 64 91 07")) << msgpack_hex(s);
}

TEST(ChartPaneStoredForms, DrawingsWithoutLockedReadUnlockedButNeedItemsAndNextId) {
    const auto ok = codec::from_ron<config::DrawingsState>("(items:[],next_id:3)");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(ok->next_id, 3u);
    EXPECT_TRUE(ok->locked.empty());
    const auto missing = codec::from_ron<config::DrawingsState>("(items:[])");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, K::missing_field);
    EXPECT_EQ(missing.error().key, "next_id");
}

const ReadCase<config::ChartEmptyLinkedPane> empty_linked_chart_cases[] = {
    {"whole", E::yaml,
     "exchange: {name: Okx, market_type: Spot}\nsymbol: {base: ETH, quote: USDT}\n"
     "time_frame: {unit: Hour, interval: 4}\n",
     config::ChartEmptyLinkedPane{{ExchangeName::Okx, MarketType::Spot}, {"ETH", "USDT"}, {types::TimeUnit::Hour, 4}}},
    {"without_time_frame", E::yaml, "exchange: {name: Okx, market_type: Spot}\nsymbol: {base: ETH, quote: USDT}\n",
     {}, K::missing_field, "time_frame"},
    {"null_names_exchange", E::yaml, "~", {}, K::missing_field, "exchange"},
};

class ReadChartEmptyLinkedPane : public ::testing::TestWithParam<ReadCase<config::ChartEmptyLinkedPane>> {};
TEST_P(ReadChartEmptyLinkedPane, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadChartEmptyLinkedPane, ::testing::ValuesIn(empty_linked_chart_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ watchlist pane

config::WatchlistPane watchlist(auto&& change) {
    config::WatchlistPane p;
    change(p);
    return p;
}

const ReadCase<config::WatchlistPane> watchlist_cases[] = {
    {"empty_mapping", E::yaml, "{}", config::WatchlistPane{}},
    {"empty_sections", E::yaml, "filter:\ncolumns:\ncolumn_widths:\nfavorites:\nsort:\nexchange:\n",
     config::WatchlistPane{}},
    {"only_price_hidden", E::yaml, "columns: {price: false}",
     watchlist([](auto& p) { p.columns.price = false; })},
    {"only_symbol_width", E::yaml, "column_widths: {symbol: 150}",
     watchlist([](auto& p) { p.column_widths.symbol = 150.0F; })},
    {"favorites_ordered_once", E::yaml, "favorites: [ETHUSDT, BTCUSDT_PERP, BTCUSDT, btcusdt, ETHUSDT]",
     watchlist([](auto& p) { p.favorites = {"BTCUSDT", "BTCUSDT_PERP", "ETHUSDT", "btcusdt"}; })},
    {"favorites_null", E::yaml, "favorites: ~", {}, K::invalid_type, "a sequence"},
    {"sort_null", E::yaml, "sort: null", config::WatchlistPane{}},
    {"sort_without_descending", E::yaml, "sort: {column: Price}", {}, K::missing_field, "descending"},
    {"sort_column_lower_case", E::yaml, "sort: {column: price, descending: true}", {}, K::unknown_variant, "price",
     0, {"Change", "Volume", "Price"}},
    {"bounds_stay_text", E::yaml, "filter: {min_volume: 1000, max_price: ' 5 ', quote_asset: usdt}",
     watchlist([](auto& p) {
         p.filter.min_volume = "1000";
         p.filter.max_price = " 5 ";
         p.filter.quote_asset = "usdt";
     })},
    {"only_favorites_flag", E::yaml, "filter: {favorites_only: true}",
     watchlist([](auto& p) { p.filter.favorites_only = true; })},
    {"unknown_key_skipped", E::yaml, "later: {a: [1, {b: 2}]}\nfilter: {later: [x], min_change: '-1'}",
     watchlist([](auto& p) { p.filter.min_change = "-1"; })},
    {"filter_twice", E::yaml, "filter: {}\nfilter: {}", {}, K::duplicate_field, "filter"},
    {"ron_with_and_without_names", E::ron,
     "WatchlistPane(filter:WatchlistFilter(favorites_only:true),columns:(volume:false),"
     "sort:Some(WatchlistSort(column:Change,descending:false)),skipped:[1,2])",
     watchlist([](auto& p) {
         p.filter.favorites_only = true;
         p.columns.volume = false;
         p.sort = config::WatchlistSort{config::WatchlistSortColumn::Change, false};
     })},
    {"ron_wrong_name", E::ron, "WatchlistPane(filter:Filter())", {}, K::syntax, "WatchlistFilter"},
};

class ReadWatchlistPane : public ::testing::TestWithParam<ReadCase<config::WatchlistPane>> {};
TEST_P(ReadWatchlistPane, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadWatchlistPane, ::testing::ValuesIn(watchlist_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WatchlistPaneStoredForms, RoundTrips) {
    expect_round_trips(watchlist([](auto& p) {
        p.exchange = types::Exchange{ExchangeName::Binance, MarketType::Futures};
        p.favorites = {"BTCUSDT", "ETHUSDT"};
        p.sort = config::WatchlistSort{config::WatchlistSortColumn::Price, true};
        p.filter = {"-5", "5", "", "1e6", "0.1", "", "USDT", true};
        p.columns.change = false;
        p.column_widths.volume = 120.5F;
    }));
}

// ------------------------------------------------------------ prints columns

const ReadCase<config::PrintsColumnVisibility> prints_visibility_cases[] = {
    {"empty_value", E::yaml, "", config::PrintsColumnVisibility{true, true, false, false, false}},
    {"only_side", E::yaml, "side: true", config::PrintsColumnVisibility{true, true, true, false, false}},
    {"symbol_skipped", E::yaml, "symbol: false\nprints: true", config::PrintsColumnVisibility{.prints = true}},
    {"same_key_twice", E::yaml, "time: true\ntime: true", {}, K::duplicate_field, "time"},
    {"flag_null", E::yaml, "time: ~", {}, K::invalid_type, "a boolean"},
    {"flag_quoted", E::yaml, "time: 'true'", {}, K::invalid_type, "a boolean"},
    {"msgpack_short_array", E::msgpack, "92 c2 c2", config::PrintsColumnVisibility{false, false}},
};

class ReadPrintsColumnVisibility : public ::testing::TestWithParam<ReadCase<config::PrintsColumnVisibility>> {};
TEST_P(ReadPrintsColumnVisibility, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadPrintsColumnVisibility, ::testing::ValuesIn(prints_visibility_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<config::PrintsColumnWidthsState> prints_widths_cases[] = {
    {"empty_value", E::yaml, "", config::PrintsColumnWidthsState{70.0F, 110.0F, 130.0F, 55.0F, 90.0F, 80.0F}},
    {"integer_exchange", E::yaml, "exchange: 200",
     config::PrintsColumnWidthsState{70.0F, 110.0F, 200.0F, 55.0F, 90.0F, 80.0F}},
    {"negative_kept_when_read", E::yaml, "side: -3.5", config::PrintsColumnWidthsState{.side = -3.5F}},
    {"width_as_text", E::yaml, "side: '3'", {}, K::invalid_type, "f32"},
    {"ron", E::ron, "PrintsColumnWidthsState(prints:12)", config::PrintsColumnWidthsState{.prints = 12.0F}},
};

class ReadPrintsColumnWidths : public ::testing::TestWithParam<ReadCase<config::PrintsColumnWidthsState>> {};
TEST_P(ReadPrintsColumnWidths, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadPrintsColumnWidths, ::testing::ValuesIn(prints_widths_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintsColumnsStoredForms, RoundTrip) {
    expect_round_trips(config::PrintsColumnVisibility{false, true, true, false, true});
    expect_round_trips(config::PrintsColumnWidthsState{1.0F, 2.5F, 0.0F, 4.0F, 5.0F, 600.0F});
}

// ------------------------------------------------------------ width sanitising

struct WidthCase {
    std::string_view name;
    float stored;
    bool kept;  // else the column's default
};

constexpr float inf = std::numeric_limits<float>::infinity();

const WidthCase width_cases[] = {
    {"ordinary", 250.0F, true},
    {"zero", 0.0F, true},
    {"negative_zero", -0.0F, true},
    {"tiny_negative", -0.001F, false},
    {"negative", -120.0F, false},
    {"nan", std::numeric_limits<float>::quiet_NaN(), false},
    {"positive_infinity", inf, false},
    {"negative_infinity", -inf, false},
};

// Every widths record: its first and last column take the stored width, and
// the columns in between stay as they were.
template <class W>
void expect_sanitized(const WidthCase& c, float W::*first, float W::*last, float W::*middle) {
    W stored;
    stored.*first = c.stored;
    stored.*last = c.stored;
    stored.*middle = 33.0F;
    const W got = stored.sanitized();
    const W d{};
    EXPECT_EQ(got.*first, c.kept ? c.stored : d.*first);
    EXPECT_EQ(got.*last, c.kept ? c.stored : d.*last);
    EXPECT_EQ(got.*middle, 33.0F);
}

class SanitizeWidths : public ::testing::TestWithParam<WidthCase> {};
TEST_P(SanitizeWidths, NonFiniteOrNegativeTakesTheDefault) {
    const auto& c = GetParam();
    expect_sanitized(c, &config::PrintsColumnWidthsState::time, &config::PrintsColumnWidthsState::prints,
                     &config::PrintsColumnWidthsState::side);
    expect_sanitized(c, &config::DensityColumnWidthsState::time, &config::DensityColumnWidthsState::prev_lifetime,
                     &config::DensityColumnWidthsState::eaten);
    expect_sanitized(c, &config::WatchlistColumnWidthsState::symbol, &config::WatchlistColumnWidthsState::volume,
                     &config::WatchlistColumnWidthsState::change);
    expect_sanitized(c, &config::ColumnWidthsState::time, &config::ColumnWidthsState::pnl,
                     &config::ColumnWidthsState::tags);
}
INSTANTIATE_TEST_SUITE_P(Cases, SanitizeWidths, ::testing::ValuesIn(width_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ density bundle

config::DensityFiltersBundle bundle(auto&& change) {
    config::DensityFiltersBundle b;
    change(b);
    return b;
}

using config::DensityColumnId;
const std::vector<DensityColumnId> every_density_column = {
    DensityColumnId::Time,       DensityColumnId::Exchange,  DensityColumnId::Symbol,
    DensityColumnId::Side,       DensityColumnId::Price,     DensityColumnId::InitialNotional,
    DensityColumnId::CurrentNotional, DensityColumnId::AvgNotional, DensityColumnId::Eaten,
    DensityColumnId::Distance,   DensityColumnId::Lifetime,  DensityColumnId::Status,
    DensityColumnId::TouchCount, DensityColumnId::EventKind, DensityColumnId::TradeQty,
    DensityColumnId::PrevLifetime,
};

const ReadCase<config::DensityFiltersBundle> bundle_cases[] = {
    {"version_and_filters_only", E::yaml, "version: 1\nfilters: {}", config::DensityFiltersBundle{}},
    {"without_version_or_filters", E::yaml, "hide_usdt: true", {}, K::missing_field, "version"},
    {"without_filters", E::yaml, "version: 1", {}, K::missing_field, "filters"},
    {"empty_value", E::yaml, "", {}, K::missing_field, "version"},
    {"negative_version", E::yaml, "version: -1\nfilters: {}", {}, K::invalid_value, "u32"},
    {"version_beyond_u32", E::yaml, "version: 4294967296\nfilters: {}", {}, K::invalid_value, "u32"},
    {"version_not_checked_on_read", E::yaml, "version: 2\nfilters: {}",
     bundle([](auto& b) { b.version = 2; })},
    {"column_order_as_read", E::yaml, "version: 0\nfilters: {}\ncolumn_order: [Symbol, Symbol]",
     bundle([](auto& b) {
         b.version = 0;
         b.column_order = {DensityColumnId::Symbol, DensityColumnId::Symbol};
     })},
    {"stored_columns_without_avg_notional_show_it", E::yaml,
     "version: 1\nfilters: {}\ncolumns: {exchange: false, side: false, price: false, initial_notional: false,"
     " current_notional: false, eaten: false, distance: false, lifetime: false, status: false, touch_count: false,"
     " event_kind: false, trade_qty: false, prev_lifetime: false}",
     bundle([](auto& b) {
         b.columns = config::DensityColumnVisibility{};
         b.columns.exchange = false;
         b.columns.distance = false;
     })},
    {"stored_columns_need_exchange", E::yaml, "version: 1\nfilters: {}\ncolumns: {}", {}, K::missing_field,
     "exchange"},
    {"filters_twice", E::yaml, "version: 1\nfilters: {}\nfilters: {}", {}, K::duplicate_field, "filters"},
};

class ReadDensityFiltersBundle : public ::testing::TestWithParam<ReadCase<config::DensityFiltersBundle>> {};
TEST_P(ReadDensityFiltersBundle, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDensityFiltersBundle, ::testing::ValuesIn(bundle_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DensityFiltersBundleDefaults, TableSettingsAreThoseOfANewPane) {
    const config::DensityFiltersBundle b;
    EXPECT_EQ(b.column_order, every_density_column);
    const auto& c = b.columns;
    EXPECT_TRUE(c.time && c.exchange && c.distance);
    EXPECT_FALSE(c.side || c.price || c.initial_notional || c.current_notional || c.avg_notional || c.eaten ||
                 c.lifetime || c.status || c.touch_count || c.event_kind || c.trade_qty || c.prev_lifetime);
    EXPECT_EQ(b.column_widths.symbol, 130.0F);
    EXPECT_EQ(b.column_widths.touch_count, 56.0F);
    EXPECT_FALSE(b.hide_usdt);
    EXPECT_TRUE(b.filters.smart_level);
    EXPECT_FALSE(b.filters.smart_level_sound || b.filters.hide_blacklist);
    EXPECT_EQ(b.filters.common.all.spot.avg_multiplier, "1");
}

config::DensityFilters filters(auto&& change) {
    config::DensityFilters f;
    change(f);
    return f;
}

const quelt_core::storage::BlacklistKey doge{"DOGEUSDT", ExchangeName::Binance, types::Market::Futures};

const ReadCase<config::DensityFilters> density_filters_cases[] = {
    {"empty_value", E::yaml, "", config::DensityFilters{}},
    {"null_switch_refused", E::yaml, "hide_blacklist: ~\n", {}, K::invalid_type, "a boolean"},
    {"visible_exchanges_as_set", E::yaml, "visible_exchanges: [[Binance, futures], [Okx, spot], [Binance, futures]]",
     filters([](auto& f) {
         f.visible_exchanges = {{ExchangeName::Binance, types::Market::Futures},
                                {ExchangeName::Okx, types::Market::Spot}};
     })},
    {"visible_exchange_short", E::yaml, "visible_exchanges: [[Binance]]", {}, K::invalid_length, "a tuple of size 2",
     1},
    {"blacklist_keeps_repeats", E::yaml,
     "blacklist: [{symbol: DOGEUSDT, exchange: Binance, market: futures},"
     " {symbol: DOGEUSDT, exchange: Binance, market: futures}]",
     filters([](auto& f) { f.blacklist = {doge, doge}; })},
    {"favorites_once", E::yaml,
     "favorite_instruments: [{symbol: A, exchange: Gate, market: spot, price: '1.5'},"
     " {symbol: A, exchange: Gate, market: spot, price: '1.5'}]",
     filters([](auto& f) {
         f.favorite_instruments = {{"A", ExchangeName::Gate, types::Market::Spot, dec("1.5")}};
     })},
    {"later_individual_entry_wins", E::yaml,
     "individual: {BTCUSDT: {all: {spot: {min_touch: 3}}}, BTCUSDT: {all: {spot: {min_touch: '2.5'}}}}",
     filters([](auto& f) { f.individual["BTCUSDT"].all.spot.min_touch = "2.5"; })},
    {"unknown_market", E::yaml, "visible_exchanges: [[Binance, Futures]]", {}, K::unknown_variant, "Futures"},
};

class ReadDensityFilters : public ::testing::TestWithParam<ReadCase<config::DensityFilters>> {};
TEST_P(ReadDensityFilters, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDensityFilters, ::testing::ValuesIn(density_filters_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DensityFiltersBundleStoredForms, RoundTrips) {
    expect_round_trips(bundle([](auto& b) {
        auto& f = b.filters;
        f.common.all.futures.min_initial = "750";
        f.common.per_exchange[ExchangeName::Bybit].spot.avg_multiplier = "2";
        f.individual["ETHUSDT"].all.spot.side_marks = {{config::Side::Bid, config::FilterMark::Exclude}};
        f.individual_draft_scope.all.futures.max_lifetime = "60";
        f.smart_level = false;
        f.smart_level_sound = true;
        f.hide_blacklist = true;
        f.favorite_instruments = {{"A", ExchangeName::Gate, types::Market::Spot, dec("1.5")}};
        f.blacklist = {doge, doge};
        f.visible_exchanges = {{ExchangeName::Okx, types::Market::Spot}};
        b.columns.trade_qty = true;
        b.column_order = {DensityColumnId::PrevLifetime, DensityColumnId::Time};
        b.column_widths.price = 91.5F;
        b.hide_usdt = true;
    }));
}

}  // namespace
