#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/data/exchanges_view.h"
#include "core/storage/data/screener_defaults.h"
#include "support/storage/temp_data_folder.h"

namespace {

using namespace stored_form_test;
namespace fs = std::filesystem;
namespace config = quelt_core::storage::config;
namespace data = quelt_core::storage::data;
namespace types = quelt_core::exchanges::types;
using types::Exchange;
using types::ExchangeName;
using types::MarketType;

// ------------------------------------------------------------ screener defaults

data::ScreenerDefaults with_density(auto&& change) {
    data::ScreenerDefaults d;
    d.density.emplace();
    change(*d.density);
    return d;
}

const std::string bundle_hex = "81 a7 64 65 6e 73 69 74 79 92 01 80";  // {density: [1, {}]}

const ReadCase<data::ScreenerDefaults> screener_defaults_cases[] = {
    {"ron_empty_struct", E::ron, "()", data::ScreenerDefaults{}},
    {"ron_named_none", E::ron, "ScreenerDefaults(density: None,)", data::ScreenerDefaults{}},
    {"ron_other_name", E::ron, "Defaults(density: None)", {}, K::syntax, "ScreenerDefaults"},
    {"ron_version_and_filters", E::ron, "(density: Some(DensityFiltersBundle(version: 1, filters: ())))",
     with_density([](auto&) {})},
    {"ron_bundle_without_filters", E::ron, "(density: Some((version: 1)))", {}, K::missing_field, "filters"},
    {"ron_density_twice", E::ron, "(density: None, density: None)", {}, K::duplicate_field, "density"},
    {"yaml_empty_document", E::yaml, "", data::ScreenerDefaults{}},
    {"yaml_only_density_is_read", E::yaml, "Density: 1\nother: {deep: [1, {x: 2}]}\ndensity: ~\n",
     data::ScreenerDefaults{}},
    {"yaml_bundle", E::yaml, "density: {version: 0, filters: {smart_level: false}, hide_usdt: true}",
     with_density([](auto& b) {
         b.version = 0;
         b.filters.smart_level = false;
         b.hide_usdt = true;
     })},
    {"msgpack_empty_array", E::msgpack, "90", data::ScreenerDefaults{}},
    {"msgpack_bundle_as_short_array", E::msgpack, bundle_hex, with_density([](auto&) {})},
    {"msgpack_bundle_array_of_one", E::msgpack, "91 91 01", {}, K::invalid_length,
     "struct DensityFiltersBundle with 6 elements", 1},
    {"msgpack_two_elements", E::msgpack, "92 c0 c0", {}, K::length_mismatch, "", 1},
};

class ReadScreenerDefaults : public ::testing::TestWithParam<ReadCase<data::ScreenerDefaults>> {};
TEST_P(ReadScreenerDefaults, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadScreenerDefaults, ::testing::ValuesIn(screener_defaults_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ exchanges view

data::ExchangesViewState view_with_btc() {
    data::ExchangesViewState s;
    s.default_exchange = Exchange{ExchangeName::Bybit, MarketType::Futures};
    s.hide_quote_assets = true;
    auto& bybit = s.exchanges[Exchange{ExchangeName::Bybit, MarketType::Futures}];
    bybit.default_connection = "key-1";
    bybit.quote_asset_filter = "USDT";
    bybit.symbols["BTCUSDT"].scale = 10;
    bybit.symbols["ETHUSDT"].scale = 0;
    s.exchanges[Exchange{ExchangeName::Alor, MarketType::Moex}] = {};
    return s;
}

data::ExchangesViewState only_flag() {
    data::ExchangesViewState s;
    s.hide_quote_assets = true;
    return s;
}

const ReadCase<data::ExchangesViewState> exchanges_view_cases[] = {
    {"ron_flag_and_empty_map", E::ron, "(hide_quote_assets: true, exchanges: {})", only_flag()},
    {"ron_named", E::ron, "Exchanges(hide_quote_assets: true, exchanges: {}, later: [1])", only_flag()},
    {"ron_wrong_name", E::ron, "Exchange(hide_quote_assets: true, exchanges: {})", {}, K::syntax, "Exchanges"},
    {"ron_without_flag", E::ron, "(exchanges: {})", {}, K::missing_field, "hide_quote_assets"},
    {"ron_entry_without_symbols", E::ron,
     "(hide_quote_assets: false, exchanges: {(name: Okx, market_type: Spot): (default_connection: None)})", {},
     K::missing_field, "symbols"},
    {"ron_symbol_without_scale", E::ron,
     "(hide_quote_assets: false, exchanges: {(name: Okx, market_type: Spot): (symbols: {\"BTCUSDT\": ()})})", {},
     K::missing_field, "scale"},
    {"ron_unknown_venue", E::ron,
     "(hide_quote_assets: false, exchanges: {(name: Nowhere, market_type: Spot): (symbols: {})})", {},
     K::unknown_variant, "Nowhere"},
    {"ron_flag_twice", E::ron, "(hide_quote_assets: false, hide_quote_assets: false, exchanges: {})", {},
     K::duplicate_field, "hide_quote_assets"},
    {"yaml_default_key", E::yaml,
     "default: {name: Bybit, market_type: Futures}\nhide_quote_assets: true\nexchanges: {}",
     [] {
         auto s = only_flag();
         s.default_exchange = Exchange{ExchangeName::Bybit, MarketType::Futures};
         return s;
     }()},
};

class ReadExchangesViewState : public ::testing::TestWithParam<ReadCase<data::ExchangesViewState>> {};
TEST_P(ReadExchangesViewState, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadExchangesViewState, ::testing::ValuesIn(exchanges_view_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangesViewStoredForms, RoundTripsInEveryEncoding) {
    const auto s = view_with_btc();
    const auto ron = codec::to_ron_pretty(s);
    ASSERT_TRUE(ron);
    EXPECT_EQ(codec::from_ron<data::ExchangesViewState>(*ron).value(), s) << *ron;
    EXPECT_NE(ron->find("default: Some("), std::string::npos) << *ron;
    const auto yaml = codec::to_yaml(s);
    ASSERT_TRUE(yaml);
    const auto from_yaml = codec::from_yaml<data::ExchangesViewState>(*yaml);
    ASSERT_TRUE(from_yaml) << from_yaml.error().to_string() << "\n" << *yaml;
    EXPECT_EQ(*from_yaml, s);
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
        EXPECT_EQ(codec::from_msgpack<data::ExchangesViewState>(codec::to_msgpack(s, {.record_form = form}).value())
                      .value(),
                  s);
}

TEST(ExchangesViewDefault, HasAnEmptyEntryForEveryServedVenueAndMarket) {
    const auto s = data::default_exchanges_view_state();
    EXPECT_EQ(s.exchanges.size(), 39u);
    EXPECT_FALSE(s.default_exchange);
    EXPECT_FALSE(s.hide_quote_assets);
    for (const auto& [exchange, entry] : s.exchanges) EXPECT_EQ(entry, data::ExchangeViewState{});
    struct Probe {
        Exchange exchange;
        bool present;
    };
    for (const auto& p : {Probe{{ExchangeName::Alor, MarketType::Moex}, true},
                          Probe{{ExchangeName::Alor, MarketType::Spot}, false},
                          Probe{{ExchangeName::Xpbee, MarketType::Forex}, true},
                          Probe{{ExchangeName::EdgeX, MarketType::Futures}, true},
                          Probe{{ExchangeName::EdgeX, MarketType::Spot}, false},
                          Probe{{ExchangeName::Xt, MarketType::Spot}, true},
                          Probe{{ExchangeName::Aster, MarketType::Futures}, true},
                          Probe{{ExchangeName::Bitmart, MarketType::Spot}, false},
                          Probe{{ExchangeName::Polymarket, MarketType::Futures}, false},
                          Probe{{ExchangeName::Reya, MarketType::Futures}, false}})
        EXPECT_EQ(s.exchanges.contains(p.exchange), p.present)
            << types::to_string(p.exchange.name) << " " << types::to_string(p.exchange.market_type);
}

// ------------------------------------------------------------ the files

class StateFiles : public ::testing::Test {
protected:
    fs::path file(std::string_view stored) const { return folder_.data() / stored; }
    void write(std::string_view stored, std::string_view bytes) const { folder_.write(stored, bytes); }
    std::string read(std::string_view stored) const { return folder_.read(stored); }

    std::size_t backups() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(file("state")))
            n += e.path().filename().string().starts_with("screener.ron.corrupt-");
        return n;
    }

    quelt_test::TempDataFolder folder_;
};

TEST_F(StateFiles, MissingScreenerDefaultsWritesTheEmptyRecord) {
    EXPECT_EQ(data::load_screener_defaults(), data::ScreenerDefaults{});
    EXPECT_EQ(read("state/screener.ron"), "(\r\n    density: None,\r\n)");
}

TEST_F(StateFiles, ScreenerDefaultsSurviveASaveAndLoad) {
    const auto saved = with_density([](auto& b) {
        b.filters.common.all.spot.min_current = "5000";
        b.filters.visible_exchanges = {{ExchangeName::Bybit, types::Market::Futures}};
        b.hide_usdt = true;
    });
    ASSERT_TRUE(data::save_screener_defaults(saved));
    EXPECT_EQ(data::load_screener_defaults(), saved);
}

TEST_F(StateFiles, UnreadableScreenerDefaultsAreSetAsideAndReplaced) {
    write("state/screener.ron", "(density: Some((filters: ())))");
    EXPECT_EQ(data::load_screener_defaults(), data::ScreenerDefaults{});
    EXPECT_EQ(backups(), 1u);
    EXPECT_EQ(read("state/screener.ron"), "(\r\n    density: None,\r\n)");
}

TEST_F(StateFiles, ExchangesViewLoadsWhatWasSavedAndReportsWhatIsMissing) {
    const auto missing = data::load_exchanges_view_state();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());

    const auto first = data::default_exchanges_view_state();
    ASSERT_TRUE(data::save_exchanges_view_state(first));
    EXPECT_EQ(data::load_exchanges_view_state().value(), first);

    write("state/exchanges.ron", "(exchanges: {})");
    const auto broken = data::load_exchanges_view_state();
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().is_not_found());
}

}  // namespace
