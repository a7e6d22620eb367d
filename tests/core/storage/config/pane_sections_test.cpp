// The small pane sections read on their own: the financial-results tab, the
// balances table settings, the watchlist's columns and the density
// screener's section selection in YAML; the section selection and the
// prints screener's instrument keys in MessagePack.

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/pane_sections.h"
#include "core/storage/config/section_selection.h"
#include "core/storage/config/tables.h"
#include "core/storage/config/watchlist_columns.h"
#include "core/storage/keys.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::Market;
using quelt_core::storage::PrintsInstrumentKey;
using quelt_core::storage::config::BalancesConfig;
using quelt_core::storage::config::FinResPane;
using quelt_core::storage::config::FinResTab;
using quelt_core::storage::config::SectionSel;
using quelt_core::storage::config::WatchlistColumnVisibility;
using quelt_core::storage::config::WatchlistColumnWidthsState;

// Case tables hold views: the texts they are built from live here.
std::string_view keep(std::string text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text));
}

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

#define READ_SUITE(Suite, Type, cases)                                                       \
    class Suite : public ::testing::TestWithParam<ReadCase<Type>> {};                         \
    TEST_P(Suite, MatchesTable) { expect_read(GetParam()); }                                  \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(cases),                        \
                             [](const auto& info) { return std::string(info.param.name); })

const ReadCase<FinResPane> fin_res_cases[] = {
    {"statistics", E::yaml, "active_tab: Statistics\n", FinResPane{FinResTab::Statistics}},
    {"lower_case_tab", E::yaml, "active_tab: statistics\n", {}, K::unknown_variant, "statistics", 0,
     {"Finres", "Positions", "Orders", "Trades", "Statistics"}},
    {"capital_r_is_not_the_summary", E::yaml, "active_tab: FinRes\n", {}, K::unknown_variant, "FinRes"},
    {"empty_opens_the_summary", E::yaml, "", FinResPane{FinResTab::Finres}},
    {"null_opens_the_summary", E::yaml, "null\n", FinResPane{FinResTab::Finres}},
    {"unknown_key_skipped", E::yaml, "zoom: 2\nactive_tab: Orders\n", FinResPane{FinResTab::Orders}},
    {"tab_twice", E::yaml, "active_tab: Orders\nactive_tab: Orders\n", {}, K::duplicate_field, "active_tab"},
    {"sequence", E::yaml, "[Orders]\n", {}, K::invalid_type, "struct FinResPane"},
};
READ_SUITE(ReadFinResPaneYaml, FinResPane, fin_res_cases);

constexpr std::string_view balances_settings = "settings:\n  grouping: ~\n";
constexpr std::string_view balances_filter = "filter:\n  show_other_coins: true\n";
constexpr std::string_view balances_visibility =
    "visibility:\n  exchange: true\n  market_type: false\n  connection: false\n  asset: true\n  amount: true\n"
    "  pnl: true\n";

BalancesConfig balances_read() {
    BalancesConfig c;
    c.filter.show_other_coins = true;
    c.visibility.market_type = false;
    return c;
}

const ReadCase<BalancesConfig> balances_cases[] = {
    {"all_three", E::yaml,
     keep(std::string(balances_visibility) + std::string(balances_settings) + std::string(balances_filter)),
     balances_read()},
    {"without_visibility", E::yaml, keep(std::string(balances_settings) + std::string(balances_filter)), {},
     K::missing_field, "visibility"},
    {"without_filter", E::yaml, keep(std::string(balances_settings) + std::string(balances_visibility)), {},
     K::missing_field, "filter"},
    {"empty_reports_settings", E::yaml, "", {}, K::missing_field, "settings"},
    {"tilde_reports_settings", E::yaml, "~\n", {}, K::missing_field, "settings"},
    {"scalar", E::yaml, "on\n", {}, K::invalid_type, "struct BalancesConfig"},
};
READ_SUITE(ReadBalancesConfigYaml, BalancesConfig, balances_cases);

const ReadCase<WatchlistColumnVisibility> visibility_cases[] = {
    {"volume_off", E::yaml, "volume: false\n", WatchlistColumnVisibility{true, true, false}},
    {"empty_shows_all", E::yaml, "", WatchlistColumnVisibility{true, true, true}},
    {"null_shows_all", E::yaml, "null\n", WatchlistColumnVisibility{true, true, true}},
    {"price_twice", E::yaml, "price: false\nprice: true\n", {}, K::duplicate_field, "price"},
    {"sequence", E::yaml, "[true]\n", {}, K::invalid_type, "struct WatchlistColumnVisibility"},
};
READ_SUITE(ReadWatchlistColumnVisibilityYaml, WatchlistColumnVisibility, visibility_cases);

const ReadCase<WatchlistColumnWidthsState> widths_cases[] = {
    {"symbol_only", E::yaml, "symbol: 200\n", WatchlistColumnWidthsState{200, 90, 90, 110}},
    {"empty_reads_defaults", E::yaml, "", WatchlistColumnWidthsState{130, 90, 90, 110}},
    {"tilde_reads_defaults", E::yaml, "~\n", WatchlistColumnWidthsState{130, 90, 90, 110}},
    {"fraction_kept", E::yaml, "volume: 97.5\nchange: 80\n", WatchlistColumnWidthsState{130, 90, 80, 97.5F}},
    {"scalar", E::yaml, "wide\n", {}, K::invalid_type, "struct WatchlistColumnWidthsState"},
};
READ_SUITE(ReadWatchlistColumnWidthsYaml, WatchlistColumnWidthsState, widths_cases);

const std::string section_fields = "struct SectionSel with 2 elements";

const ReadCase<SectionSel> section_cases[] = {
    {"yaml_both", E::yaml, "spot: false\nfutures: true\n", SectionSel{true, false}},
    {"yaml_spot_only", E::yaml, "spot: true\n", {}, K::missing_field, "futures"},
    {"yaml_futures_only", E::yaml, "futures: true\n", {}, K::missing_field, "spot"},
    {"yaml_empty", E::yaml, "", {}, K::missing_field, "futures"},
    {"yaml_tilde", E::yaml, "~\n", {}, K::missing_field, "futures"},
    {"yaml_scalar", E::yaml, "7\n", {}, K::invalid_type, "struct SectionSel"},
    {"map", E::msgpack, keep("82 " + s("futures") + " c3 " + s("spot") + " c2"), SectionSel{true, false}},
    {"map_spot_first", E::msgpack, keep("82 " + s("spot") + " c3 " + s("futures") + " c2"), SectionSel{false, true}},
    {"map_positions_and_unknowns", E::msgpack, keep("84 01 c3 07 c0 " + s("Spot") + " 92 01 02 00 c2"),
     SectionSel{false, true}},
    {"map_futures_only", E::msgpack, keep("81 " + s("futures") + " c3"), {}, K::missing_field, "spot"},
    {"map_empty", E::msgpack, "80", {}, K::missing_field, "futures"},
    {"map_futures_twice", E::msgpack, keep("82 " + s("futures") + " c3 " + s("futures") + " c3"), {},
     K::duplicate_field, "futures"},
    {"map_signed_key", E::msgpack, "81 d0 00 c3", {}, K::invalid_type, "field identifier"},
    {"map_nil_key", E::msgpack, "81 c0 c3", {}, K::invalid_type, "field identifier"},
    {"array", E::msgpack, "92 c2 c3", SectionSel{false, true}},
    {"array_of_one", E::msgpack, "91 c3", {}, K::invalid_length, section_fields, 1},
    {"array_of_three", E::msgpack, "93 c3 c2 c3", {}, K::length_mismatch, "", 2},
    {"integer_flag", E::msgpack, "92 01 c2", {}, K::invalid_type, "a boolean"},
    {"nil", E::msgpack, "c0", {}, K::invalid_type, "struct SectionSel"},
};
READ_SUITE(ReadSectionSel, SectionSel, section_cases);

TEST(SectionSelMsgpack, WritesFuturesThenSpotInBothForms) {
    const SectionSel both{true, true};
    EXPECT_EQ(msgpack_hex(both), "82 " + s("futures") + " c3 " + s("spot") + " c3");
    EXPECT_EQ(msgpack_hex(both, codec::MsgpackRecordForm::array), "92 c3 c3");
}

const PrintsInstrumentKey btc{"BTCUSDT", ExchangeName::Binance, Market::Futures};
const std::string key_map_reordered =
    "83 " + s("market") + " " + s("futures") + " " + s("symbol") + " " + s("BTCUSDT") + " " + s("exchange") + " " +
    s("Binance");
const std::string key_array = "93 " + s("BTCUSDT") + " " + s("Binance") + " " + s("futures");

const ReadCase<PrintsInstrumentKey> prints_key_cases[] = {
    {"map_any_order", E::msgpack, key_map_reordered, btc},
    {"map_by_positions", E::msgpack, keep("83 02 01 00 " + s("BTCUSDT") + " 01 " + s("Binance")), btc},
    {"symbol_kept_as_stored", E::msgpack, keep("93 " + s(" btcUsdt") + " " + s("Binance") + " 00"),
     PrintsInstrumentKey{" btcUsdt", ExchangeName::Binance, Market::Spot}},
    {"market_capitalised", E::msgpack, keep("93 " + s("BTCUSDT") + " " + s("Binance") + " " + s("Futures")), {},
     K::unknown_variant, "Futures", 0, {"spot", "futures"}},
    {"venue_unknown", E::msgpack, keep("93 " + s("BTCUSDT") + " " + s("binance") + " 00"), {}, K::unknown_variant,
     "binance"},
    {"array_of_two", E::msgpack, keep("92 " + s("BTCUSDT") + " " + s("Binance")), {}, K::invalid_length,
     "struct PrintsInstrumentKey with 3 elements", 2},
    {"array_of_four", E::msgpack, keep(key_array.substr(0, 1) + "4" + key_array.substr(2) + " c0"), {},
     K::length_mismatch, "", 3},
    {"map_without_market", E::msgpack, keep("82 " + s("symbol") + " " + s("A") + " " + s("exchange") + " " + s("Okx")),
     {}, K::missing_field, "market"},
    {"map_empty_reports_symbol", E::msgpack, "80", {}, K::missing_field, "symbol"},
    {"text", E::msgpack, keep(s("BTCUSDT")), {}, K::invalid_type, "struct PrintsInstrumentKey"},
};
READ_SUITE(ReadPrintsInstrumentKeyMsgpack, PrintsInstrumentKey, prints_key_cases);

TEST(PrintsInstrumentKeyCollections, FavouritesHoldAKeyOnceTheBlacklistKeepsEveryEntry) {
    const auto twice = from_hex("92 " + key_array + " " + key_map_reordered);
    const auto favorites = codec::from_msgpack<std::set<PrintsInstrumentKey>>(twice);
    ASSERT_TRUE(favorites.has_value()) << favorites.error().to_string();
    EXPECT_EQ(*favorites, std::set{btc});
    const auto blacklist = codec::from_msgpack<std::vector<PrintsInstrumentKey>>(twice);
    ASSERT_TRUE(blacklist.has_value()) << blacklist.error().to_string();
    EXPECT_EQ(*blacklist, (std::vector{btc, btc}));

    EXPECT_TRUE(codec::from_msgpack<std::set<PrintsInstrumentKey>>(from_hex("90")).value().empty());
    EXPECT_TRUE(codec::from_msgpack<std::vector<PrintsInstrumentKey>>(from_hex("90")).value().empty());
    // One bad key fails the whole collection: no partial list survives.
    EXPECT_FALSE(codec::from_msgpack<std::vector<PrintsInstrumentKey>>(from_hex("92 " + key_array + " c0")));
}

}  // namespace
