#include "core/exchanges/instruments.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/exchanges/cached_metadata.h"
#include "core/exchanges/proxy_router.h"
#include "core/util/clock.h"
#include "fake_adapter.h"

namespace {

namespace asio = boost::asio;
namespace data = quelt_core::storage::data;
namespace ex = quelt_core::exchanges;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
using namespace std::chrono_literals;
using quelt_test::FakeVenues;
using quelt_test::InitCall;
using quelt_test::run_to_end;
using types::Exchange;
using types::ExchangeName;
using types::MarketType;

const util::SystemTime load_time = util::SystemTime{} + std::chrono::hours(24 * 365 * 50);

util::Decimal dec(std::string_view text) { return *util::Decimal::parse(text); }

types::SymbolInfo instrument(std::string symbol, std::string_view price_step = "0.1",
                             std::string_view size_step = "0.001") {
    types::SymbolInfo info;
    info.symbol = std::move(symbol);
    info.pair = {"BTC", "USDT"};
    info.price_precision = dec(price_step);
    info.size_precision = dec(size_step);
    info.contract_size = dec("1");
    info.trading = true;
    return info;
}

std::vector<types::ConnectionCredentials> accounts(std::size_t count) {
    std::vector<types::ConnectionCredentials> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back({"key" + std::to_string(i), "secret", std::nullopt});
    return list;
}

data::Proxy proxy(std::string name, std::string address) {
    return data::Proxy{std::move(name), data::ProxyScheme::Socks5, std::move(address), "user", "pass"};
}

// A load context over fake venues, with the time of the load fixed.
class Loading : public ::testing::Test {
protected:
    Loading() : clock_(util::SteadyTime{} + 1h, load_time) {
        table_ = venues_.table();
        context_.adapters = &table_;
        context_.clock = &clock_;
        context_.proxy_router.clock = &clock_;
    }

    ex::ExchangeApiLoad load(Exchange exchange, std::size_t credentials = 0) {
        return run_to_end(ex::instruments_factory(context_, exchange, accounts(credentials)));
    }

    FakeVenues venues_;
    ex::AdapterTable table_;
    util::ManualClock clock_;
    ex::LoadContext context_;
};

struct RefusalCase {
    std::string_view name;
    Exchange exchange;
    std::string_view text;
};

const RefusalCase refusal_cases[] = {
    {"alor_spot", {ExchangeName::Alor, MarketType::Spot}, "Alor supports Moex only"},
    {"alor_forex", {ExchangeName::Alor, MarketType::Forex}, "Alor supports Moex only"},
    {"xpbee_moex", {ExchangeName::Xpbee, MarketType::Moex}, "XPBee supports Forex only"},
    {"bitmart", {ExchangeName::Bitmart, MarketType::Futures}, "Bitmart support was removed — the exchange has shut down"},
    {"polymarket", {ExchangeName::Polymarket, MarketType::Spot}, "Polymarket support is disabled in this build"},
    {"reya", {ExchangeName::Reya, MarketType::Futures}, "Reya support is disabled in this build"},
    {"blofin_spot", {ExchangeName::Blofin, MarketType::Spot}, "Blofin: API supports Futures only"},
    {"blofin_moex", {ExchangeName::Blofin, MarketType::Moex}, "Blofin: API supports Futures only"},
    {"edgex_spot", {ExchangeName::EdgeX, MarketType::Spot}, "EdgeX has no Spot market"},
    {"edgex_moex", {ExchangeName::EdgeX, MarketType::Moex}, "Alor-only market type"},
    {"bitunix_spot", {ExchangeName::Bitunix, MarketType::Spot}, "Bitunix Spot is not supported in this version"},
    {"binance_forex", {ExchangeName::Binance, MarketType::Forex}, "Binance does not support Forex"},
    {"coinex_forex", {ExchangeName::Coinex, MarketType::Forex}, "CoinEx does not support Forex"},
    {"coinex_moex", {ExchangeName::Coinex, MarketType::Moex}, "CoinEx does not support Moex"},
    {"toobit_moex", {ExchangeName::Toobit, MarketType::Moex}, "Toobit does not support Moex"},
    {"okx_moex", {ExchangeName::Okx, MarketType::Moex}, "Alor-only market type"},
    {"kucoin_forex", {ExchangeName::Kucoin, MarketType::Forex}, "Kucoin does not support Forex"},
};

class RefusedMarket : public Loading, public ::testing::WithParamInterface<RefusalCase> {};

// A refused market answers with its text and never starts an adapter, even
// with fresh caches and credentials on hand.
TEST_P(RefusedMarket, AnswersItsTextWithoutStartingTheAdapter) {
    const auto& c = GetParam();
    context_.cached_symbols[c.exchange] = {instrument("BTCUSDT")};
    context_.metadata_cache[c.exchange] = {load_time, R"({"instruments": []})"};
    const auto result = load(c.exchange, 2);
    EXPECT_EQ(result.exchange, c.exchange);
    ASSERT_FALSE(result.api.has_value());
    EXPECT_EQ(result.api.error().message(), c.text);
    EXPECT_TRUE(venues_.taken_calls().empty());
    EXPECT_FALSE(context_.cached_symbols.contains(c.exchange)) << "the list is taken even by a refused market";
}

INSTANTIATE_TEST_SUITE_P(Factory, RefusedMarket, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HandOverCase {
    std::string_view name;
    Exchange exchange;
    std::optional<std::size_t> symbols;   // the cached list reaches the adapter
    std::optional<std::size_t> metadata;  // the variant read from the cache
    bool provider;
};

// The cache holds a list and a metadata text for every market; what a venue
// is handed depends on what its adapter keeps.
const HandOverCase hand_over_cases[] = {
    {"binance_takes_symbols", {ExchangeName::Binance, MarketType::Spot}, 2, std::nullopt, true},
    {"bybit_futures_symbols", {ExchangeName::Bybit, MarketType::Futures}, 2, std::nullopt, true},
    {"okx_swap_metadata", {ExchangeName::Okx, MarketType::Futures}, std::nullopt, 1, true},
    {"gate_spot_metadata", {ExchangeName::Gate, MarketType::Spot}, std::nullopt, 0, true},
    {"blofin_record", {ExchangeName::Blofin, MarketType::Futures}, std::nullopt, 0, true},
    {"aster_forex_passed_on", {ExchangeName::Aster, MarketType::Forex}, 2, std::nullopt, true},
    {"lighter_moex_passed_on", {ExchangeName::Lighter, MarketType::Moex}, std::nullopt, 0, true},
    {"xpbee_broker", {ExchangeName::Xpbee, MarketType::Forex}, std::nullopt, std::nullopt, false},
    {"alor_broker", {ExchangeName::Alor, MarketType::Moex}, std::nullopt, std::nullopt, false},
};

std::string_view blob_for(ExchangeName name) {
    switch (name) {
        case ExchangeName::Okx: return R"({"Swap": [{"instId": "BTC-USDT-SWAP"}]})";
        case ExchangeName::Gate: return R"({"Spot": [{"base": "BTC"}]})";
        case ExchangeName::Blofin: return R"({"instruments": [{"instId": "BTC-USDT"}]})";
        default: return R"({"Spot": []})";
    }
}

class HandedOver : public Loading, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandedOver, AdapterGetsWhatItsVenueKeeps) {
    const auto& c = GetParam();
    context_.instant_order_display = true;
    context_.cached_symbols[c.exchange] = {instrument("A"), instrument("B")};
    context_.metadata_cache[c.exchange] = {load_time - 1h, std::string(blob_for(c.exchange.name))};
    const auto result = load(c.exchange, 3);
    ASSERT_TRUE(result.api.has_value()) << result.api.error().message();
    EXPECT_EQ(result.exchange, c.exchange);

    const auto calls = venues_.taken_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].exchange, c.exchange) << "the market reaches the adapter unchanged";
    EXPECT_EQ(calls[0].credentials, 3u);
    EXPECT_EQ(calls[0].symbols, c.symbols);
    EXPECT_EQ(calls[0].metadata_variant, c.metadata);
    EXPECT_EQ(calls[0].provider, c.provider);
    EXPECT_TRUE(calls[0].instant_order_display);
    EXPECT_FALSE(context_.cached_symbols.contains(c.exchange));
}

INSTANTIATE_TEST_SUITE_P(Factory, HandedOver, ::testing::ValuesIn(hand_over_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loading, TheFactoryCallStartsNothingAndAFailedStartUpKeepsItsText) {
    venues_.failures.push_back({{ExchangeName::Mexc, MarketType::Spot}, "Loaded symbols: timed out"});
    auto future = ex::instruments_factory(context_, {ExchangeName::Mexc, MarketType::Spot}, accounts(1));
    EXPECT_TRUE(venues_.taken_calls().empty()) << "the start-up waits for the first await";
    const auto result = run_to_end(std::move(future));
    ASSERT_FALSE(result.api.has_value());
    EXPECT_EQ(result.api.error().message(), "Loaded symbols: timed out");
}

TEST_F(Loading, EachCachedListGoesToOneLoadOnly) {
    const Exchange binance{ExchangeName::Binance, MarketType::Futures};
    context_.cached_symbols[binance] = {instrument("BTCUSDT")};
    (void)load(binance);
    (void)load(binance);
    const auto calls = venues_.taken_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].symbols, 1u);
    EXPECT_EQ(calls[1].symbols, std::nullopt);
}

TEST_F(Loading, BrokersGetThePickedProxyAndAlorNeverOne) {
    context_.proxy_router.dedicated->value = proxy("__dedicated", "10.0.0.1:8000");
    for (const auto name : {ExchangeName::Alor, ExchangeName::Xpbee})
        ex::set_exchange_proxy_selection(context_.proxy_router, name, data::proxy_selection::Builtin{});
    (void)load({ExchangeName::Alor, MarketType::Moex});
    (void)load({ExchangeName::Xpbee, MarketType::Forex});
    const auto calls = venues_.taken_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].proxy, std::nullopt);
    ASSERT_TRUE(calls[1].proxy.has_value());
    EXPECT_EQ(calls[1].proxy->address, "10.0.0.1:8000");
}

TEST_F(Loading, VenuesWithoutAnAdapterInTheBuildFailToLoad) {
    context_.adapters = &ex::built_in_adapters();
    const auto binance = load({ExchangeName::Binance, MarketType::Spot});
    ASSERT_FALSE(binance.api.has_value());
    EXPECT_EQ(binance.api.error().message(), "Binance support is disabled in this build");
    const auto coinex = load({ExchangeName::Coinex, MarketType::Futures});
    ASSERT_FALSE(coinex.api.has_value());
    EXPECT_EQ(coinex.api.error().message(), "CoinEx support is disabled in this build");
    // The market checks still come first.
    const auto edgex = load({ExchangeName::EdgeX, MarketType::Spot});
    ASSERT_FALSE(edgex.api.has_value());
    EXPECT_EQ(edgex.api.error().message(), "EdgeX has no Spot market");
}

struct FreshnessCase {
    std::string_view name;
    util::SystemTime::duration age;  // negative: ahead of the clock
    bool used;
};

const FreshnessCase freshness_cases[] = {
    {"an_hour", 1h, true},
    {"just_under_a_day", 86'399'900ms, true},
    {"a_day", 86'400s, false},
    {"two_days", 48h, false},
    {"ahead_of_the_clock", -10s, true},
};

class MetadataAge : public Loading, public ::testing::WithParamInterface<FreshnessCase> {};

TEST_P(MetadataAge, OnlyAYoungerThanADayEntryIsUsed) {
    const auto& c = GetParam();
    const Exchange okx{ExchangeName::Okx, MarketType::Spot};
    context_.metadata_cache[okx] = {load_time - c.age, R"({"Spot": []})"};
    ASSERT_TRUE(load(okx).api.has_value());
    EXPECT_EQ(venues_.taken_calls().at(0).metadata_variant.has_value(), c.used);
    EXPECT_EQ(ex::is_cache_fresh(load_time - c.age, load_time), c.used);
}

INSTANTIATE_TEST_SUITE_P(Factory, MetadataAge, ::testing::ValuesIn(freshness_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BlobCase {
    std::string_view name;
    ExchangeName venue;
    std::string_view blob;
    std::optional<std::size_t> variant;  // none: not the venue's record
};

const BlobCase blob_cases[] = {
    {"okx_spot", ExchangeName::Okx, R"({"Spot": [{"instId": "BTC-USDT", "tickSz": "0.1"}]})", 0},
    {"okx_swap", ExchangeName::Okx, R"({"Swap": []})", 1},
    {"okx_futures_is_not_a_variant", ExchangeName::Okx, R"({"Futures": []})", std::nullopt},
    {"hyperliquid_perp", ExchangeName::Hyperliquid, R"({"Perp": {"universe": []}})", 0},
    {"hyperliquid_spot", ExchangeName::Hyperliquid, R"({"Spot": {"universe": [], "tokens": []}})", 1},
    {"phemex_futures", ExchangeName::Phemex, R"({"Futures": [{"symbol": "BTCUSD"}]})", 1},
    {"mexc_list_expected", ExchangeName::Mexc, R"({"Spot": {"symbol": "BTCUSDT"}})", std::nullopt},
    {"gate_two_variants", ExchangeName::Gate, R"({"Spot": [], "Futures": []})", std::nullopt},
    {"blofin_object", ExchangeName::Blofin, R"({"instruments": [{"instId": "BTC-USDT"}]})", 0},
    {"blofin_array_form", ExchangeName::Blofin, R"([[{"instId": "BTC-USDT"}]])", 0},
    {"blofin_repeated_field", ExchangeName::Blofin, R"({"instruments": [], "instruments": []})", std::nullopt},
    {"blofin_missing_field", ExchangeName::Blofin, R"({})", std::nullopt},
    {"edgex_complete", ExchangeName::EdgeX, R"({"global": {"chainId": "1"}, "contracts": [], "coins": []})", 0},
    {"edgex_missing_coins", ExchangeName::EdgeX, R"({"global": {}, "contracts": []})", std::nullopt},
    {"not_json", ExchangeName::Xt, R"({"Spot": [)", std::nullopt},
    {"venue_keeps_no_metadata", ExchangeName::Binance, R"({"Spot": []})", std::nullopt},
};

class CachedMetadataText : public ::testing::TestWithParam<BlobCase> {};

TEST_P(CachedMetadataText, ReadsOnlyTheVenuesRecord) {
    const auto& c = GetParam();
    const auto metadata = ex::read_cached_metadata(c.venue, c.blob);
    ASSERT_EQ(metadata.has_value(), c.variant.has_value());
    if (metadata) {
        EXPECT_EQ(quelt_test::variant_index(*metadata), *c.variant);
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, CachedMetadataText, ::testing::ValuesIn(blob_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loading, UnreadableMetadataStartsTheAdapterWithoutIt) {
    const Exchange okx{ExchangeName::Okx, MarketType::Futures};
    context_.metadata_cache[okx] = {load_time, R"({"Futures": []})"};
    const auto result = load(okx);
    ASSERT_TRUE(result.api.has_value());
    EXPECT_EQ(venues_.taken_calls().at(0).metadata_variant, std::nullopt);
}

TEST_F(Loading, SequenceSkipsVenuesWithoutSpotAndLoadsEmptyCredentialLists) {
    ex::LoadEntries entries;
    entries[{ExchangeName::Blofin, MarketType::Spot}] = accounts(1);
    entries[{ExchangeName::Bitunix, MarketType::Spot}] = accounts(1);
    entries[{ExchangeName::Blofin, MarketType::Futures}] = accounts(1);
    entries[{ExchangeName::Binance, MarketType::Spot}] = {};
    auto loads = ex::start_exchange_loads(std::move(entries), std::move(context_));
    std::vector<Exchange> loaded;
    while (auto future = loads.next()) {
        auto result = run_to_end(std::move(*future));
        EXPECT_TRUE(result.api.has_value());
        loaded.push_back(result.exchange);
    }
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), Exchange{ExchangeName::Blofin, MarketType::Futures}),
              loaded.end());
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), Exchange{ExchangeName::Binance, MarketType::Spot}),
              loaded.end());
    EXPECT_FALSE(loads.next().has_value());
}

// ---- one venue reloaded ----

std::vector<ex::LoadConnection> stored_connections() {
    const auto conn = [](ExchangeName name, bool spot, bool futures, bool enabled, std::string key) {
        ex::LoadConnection c;
        c.exchange_name = name;
        c.spot = spot;
        c.futures = futures;
        c.moex = name == ExchangeName::Alor;
        c.enabled = enabled;
        c.credentials.api_key = std::move(key);
        return c;
    };
    return {
        conn(ExchangeName::Okx, true, true, true, "both"),
        conn(ExchangeName::Okx, false, true, true, "futures"),
        conn(ExchangeName::Okx, true, true, false, "disabled"),
        conn(ExchangeName::Bybit, true, true, true, "other venue"),
        conn(ExchangeName::Alor, false, false, true, "alor"),
    };
}

struct VenueCase {
    std::string_view name;
    ExchangeName venue;
    // Market and failure text ("" when it loads) of every outcome.
    std::vector<std::pair<MarketType, std::string_view>> outcomes;
};

const VenueCase venue_cases[] = {
    {"okx_both_markets", ExchangeName::Okx, {{MarketType::Spot, ""}, {MarketType::Futures, ""}}},
    {"edgex_futures_only", ExchangeName::EdgeX, {{MarketType::Futures, ""}}},
    {"alor_moex_only", ExchangeName::Alor, {{MarketType::Moex, ""}}},
    {"xpbee_forex_only", ExchangeName::Xpbee, {{MarketType::Forex, ""}}},
    {"bitmart_both_fail",
     ExchangeName::Bitmart,
     {{MarketType::Spot, "Bitmart support was removed — the exchange has shut down"},
      {MarketType::Futures, "Bitmart support was removed — the exchange has shut down"}}},
    {"reya", ExchangeName::Reya, {{MarketType::Futures, "Reya support is disabled in this build"}}},
    {"polymarket", ExchangeName::Polymarket, {{MarketType::Spot, "Polymarket support is disabled in this build"}}},
};

class VenueReload : public ::testing::TestWithParam<VenueCase> {};

TEST_P(VenueReload, LoadsTheVenuesMarketsWithoutCaches) {
    const auto& c = GetParam();
    FakeVenues venues;
    const auto table = venues.table();
    const auto connections = stored_connections();
    const auto result =
        run_to_end(ex::venue_instruments_factory(c.venue, connections, false, ex::ProxyRouter{}, table));
    ASSERT_EQ(result.size(), c.outcomes.size());
    for (const auto& [market, text] : c.outcomes) {
        ASSERT_TRUE(result.contains(market)) << types::to_string(market);
        const auto& outcome = result.at(market);
        EXPECT_EQ(outcome.has_value(), text.empty());
        if (!outcome) {
            EXPECT_EQ(outcome.error().message(), text);
        }
    }
    for (const auto& call : venues.taken_calls()) {
        EXPECT_EQ(call.symbols, std::nullopt);
        EXPECT_EQ(call.metadata_variant, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, VenueReload, ::testing::ValuesIn(venue_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VenueReloadLists, EachMarketGetsTheEnabledConnectionsThatServeIt) {
    FakeVenues venues;
    const auto table = venues.table();
    const auto connections = stored_connections();
    (void)run_to_end(ex::venue_instruments_factory(ExchangeName::Okx, connections, true, ex::ProxyRouter{}, table));
    auto calls = venues.taken_calls();
    ASSERT_EQ(calls.size(), 2u);
    std::sort(calls.begin(), calls.end(),
              [](const InitCall& a, const InitCall& b) { return a.exchange.market_type < b.exchange.market_type; });
    EXPECT_EQ(calls[0].exchange.market_type, MarketType::Spot);
    EXPECT_EQ(calls[0].credentials, 1u);
    EXPECT_EQ(calls[1].credentials, 2u);
    EXPECT_TRUE(calls[0].provider);
    EXPECT_TRUE(calls[1].instant_order_display);
}

TEST(VenueReloadLists, BothStartUpsRunAtOnceAndOneFailureLeavesTheOther) {
    FakeVenues venues;
    venues.failures.push_back({{ExchangeName::Gate, MarketType::Futures}, "Loaded Gate symbols: refused"});
    // The spot start-up answers only once the futures one has begun: run one
    // after the other, it would give up.
    std::atomic<bool> overlapped{false};
    venues.before_answer = [&venues, &overlapped](Exchange exchange) -> asio::awaitable<void> {
        if (exchange.market_type != MarketType::Spot) co_return;
        for (int i = 0; i < 1000 && venues.taken_calls().size() < 2; ++i)
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        overlapped = venues.taken_calls().size() == 2;
    };
    const auto table = venues.table();
    const auto result = run_to_end(
        ex::venue_instruments_factory(ExchangeName::Gate, stored_connections(), false, ex::ProxyRouter{}, table));
    EXPECT_TRUE(overlapped);
    ASSERT_TRUE(result.at(MarketType::Spot).has_value());
    ASSERT_FALSE(result.at(MarketType::Futures).has_value());
    EXPECT_EQ(result.at(MarketType::Futures).error().message(), "Loaded Gate symbols: refused");
}

TEST(VenueReloadLists, VenueWithoutAnAdapterFailsEachMarket) {
    const auto result = run_to_end(ex::venue_instruments_factory(ExchangeName::Bybit, stored_connections(), false,
                                                                 ex::ProxyRouter{}, ex::built_in_adapters()));
    ASSERT_EQ(result.size(), 2u);
    for (const auto& [market, outcome] : result) {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().message(), "Bybit support is disabled in this build");
    }
}

// ---- trades for the ledgers ----

types::AccountTrade trade(std::string symbol, std::string_view price, types::UtcTime time,
                          std::string_view qty = "0.0015") {
    types::AccountTrade t;
    t.order_id = "o-" + symbol;
    t.symbol = std::move(symbol);
    t.price = dec(price);
    t.qty = dec(qty);
    t.pnl = dec("1.5");
    t.fee = dec("0.01");
    t.side = types::Side::Sell;
    t.time = time;
    return t;
}

TEST(RecentTradeEntries, SkipsOldAndUnknownTradesAndSnapsToSteps) {
    util::ManualClock clock(util::SteadyTime{}, load_time);
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(load_time);
    std::unordered_map<std::string, types::SymbolInfo> table{{"BTCUSDT", instrument("BTCUSDT")},
                                                               {"RAW", instrument("RAW", "0", "0")}};
    const Exchange key{ExchangeName::Bybit, MarketType::Futures};
    std::vector<types::AccountTrade> trades{
        trade("BTCUSDT", "10.05", now - 60s),  // exactly at the cut-off
        trade("BTCUSDT", "10.05", now - 59s),
        trade("BTCUSDT", "10.15", now - 1s),
        trade("ETHUSDT", "10.00", now),  // not in the table
        trade("RAW", "10.123", now, "0.33333"),
    };
    const auto entries = ex::recent_trade_entries(std::move(trades), 60s, table, key, {"Main", 0x4A90D9}, clock);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].price.to_string(), "10.0");
    EXPECT_EQ(entries[0].qty, dec("0.002"));
    EXPECT_EQ(entries[1].price.to_string(), "10.2");
    EXPECT_EQ(entries[2].price.to_string(), "10.123") << "a zero step leaves the value";
    EXPECT_EQ(entries[2].qty.to_string(), "0.33333");
    EXPECT_EQ(entries[0].time, now - 59s);
    EXPECT_EQ(entries[0].symbol, "BTCUSDT");
    EXPECT_EQ(entries[0].base, "BTC");
    EXPECT_EQ(entries[0].exchange, key);
    EXPECT_EQ(entries[0].account.text, "Main");
    EXPECT_EQ(entries[0].account.value, 0x4A90D9u);
    EXPECT_EQ(entries[0].side, types::Side::Sell);
}

TEST(RecentTradeEntries, AWindowBeyondTheTimeRangeLetsEveryTimePass) {
    util::ManualClock clock(util::SteadyTime{}, load_time);
    std::unordered_map<std::string, types::SymbolInfo> table{{"BTCUSDT", instrument("BTCUSDT")}};
    std::vector<types::AccountTrade> trades{trade("BTCUSDT", "1", types::UtcTime{} - 100 * 365 * 24h)};
    const auto entries = ex::recent_trade_entries(std::move(trades), std::chrono::nanoseconds::max(), table,
                                                  {ExchangeName::Bybit, MarketType::Spot}, {}, clock);
    EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
