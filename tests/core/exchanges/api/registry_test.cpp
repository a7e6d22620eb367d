#include "core/exchanges/registry.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/proxy_router.h"
#include "core/storage/data/connection.h"
#include "core/util/async_test_support.h"
#include "core/util/clock.h"
#include "core/util/runtime.h"
#include "fake_adapter.h"

namespace {

namespace data = quelt_core::storage::data;
namespace ex = quelt_core::exchanges;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
using namespace std::chrono_literals;
using quelt_test::FakeAdapter;
using quelt_test::FakeVenues;
using types::Exchange;
using types::ExchangeName;
using types::MarketType;

TEST(ExchangeRegistry, ANewAdapterReplacesTheOldOneWhichStaysAliveForItsHolders) {
    ex::ExchangeRegistry registry;
    const Exchange okx{ExchangeName::Okx, MarketType::Spot};
    EXPECT_EQ(registry.insert(okx, std::make_unique<FakeAdapter>(okx)), nullptr);
    const auto held = registry.get(okx);
    ASSERT_NE(held, nullptr);

    auto replaced = registry.insert(okx, std::make_unique<FakeAdapter>(okx));
    EXPECT_EQ(replaced, held);
    EXPECT_NE(registry.get(okx), held);
    EXPECT_EQ(registry.size(), 1u);

    registry.insert({ExchangeName::Binance, MarketType::Futures}, std::make_unique<FakeAdapter>(okx));
    registry.insert({ExchangeName::Binance, MarketType::Spot}, std::make_unique<FakeAdapter>(okx));
    const std::vector<Exchange> expected{{ExchangeName::Binance, MarketType::Spot},
                                         {ExchangeName::Binance, MarketType::Futures},
                                         okx};
    EXPECT_EQ(registry.keys(), expected);

    EXPECT_NE(registry.remove(okx), nullptr);
    EXPECT_EQ(registry.remove(okx), nullptr);
    EXPECT_FALSE(registry.contains(okx));
}

ex::LoadConnection connection(ExchangeName name, bool spot, bool futures, bool enabled, std::string key,
                              bool forex = false, bool moex = false) {
    ex::LoadConnection c;
    c.exchange_name = name;
    c.spot = spot;
    c.futures = futures;
    c.forex = forex;
    c.moex = moex;
    c.enabled = enabled;
    c.credentials.api_key = std::move(key);
    return c;
}

std::vector<std::string> keys_of(const ex::LoadEntries& entries, Exchange exchange) {
    std::vector<std::string> keys;
    for (const auto& c : entries.at(exchange)) keys.push_back(c.api_key);
    return keys;
}

TEST(LoadEntries, EveryLoadableMarketOfEnabledVenuesWithItsEnabledAccounts) {
    const std::vector<ExchangeName> enabled{ExchangeName::Alor,   ExchangeName::Binance, ExchangeName::Bitmart,
                                            ExchangeName::Blofin, ExchangeName::Xpbee,   ExchangeName::EdgeX,
                                            ExchangeName::Aster};
    const std::vector<ex::LoadConnection> connections{
        connection(ExchangeName::Binance, true, false, true, "spot"),
        connection(ExchangeName::Binance, true, true, true, "both"),
        connection(ExchangeName::Binance, true, true, false, "off"),
        connection(ExchangeName::Bybit, true, true, true, "venue not enabled"),
        connection(ExchangeName::Alor, true, false, true, "alor", false, true),
        connection(ExchangeName::Aster, false, false, true, "aster forex", true, true),
    };
    const auto entries = ex::build_load_entries(enabled, connections);

    std::vector<Exchange> keys;
    for (const auto& [key, list] : entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const Exchange& a, const Exchange& b) {
        return std::pair(a.name, a.market_type) < std::pair(b.name, b.market_type);
    });
    const std::vector<Exchange> expected{
        {ExchangeName::Alor, MarketType::Moex},       {ExchangeName::Aster, MarketType::Spot},
        {ExchangeName::Aster, MarketType::Futures},   {ExchangeName::Binance, MarketType::Spot},
        {ExchangeName::Binance, MarketType::Futures}, {ExchangeName::Blofin, MarketType::Futures},
        {ExchangeName::EdgeX, MarketType::Futures},   {ExchangeName::Xpbee, MarketType::Forex},
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys_of(entries, {ExchangeName::Binance, MarketType::Spot}), (std::vector<std::string>{"spot", "both"}));
    EXPECT_EQ(keys_of(entries, {ExchangeName::Binance, MarketType::Futures}), std::vector<std::string>{"both"});
    EXPECT_EQ(keys_of(entries, {ExchangeName::Alor, MarketType::Moex}), std::vector<std::string>{"alor"});
    EXPECT_TRUE(entries.at({ExchangeName::Xpbee, MarketType::Forex}).empty()) << "loaded for its data alone";
}

TEST(LoadEntries, StoredConnectionsLoadWithTheirPrintableCredentials) {
    data::Connection stored;
    stored.exchange_name = ExchangeName::Okx;
    stored.futures = true;
    stored.enabled = true;
    stored.api_key = " key\t1\n";
    stored.api_secret = "sec ret";
    stored.pass = "pass\r\n";
    const std::vector<data::Connection> list{stored};
    const auto connections = ex::load_connections(list);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].credentials.api_key, "key1");
    EXPECT_EQ(connections[0].credentials.secret, "secret");
    EXPECT_EQ(connections[0].credentials.passphrase, "pass");

    const std::vector<ExchangeName> enabled{ExchangeName::Okx};
    const auto entries = ex::build_load_entries(enabled, connections);
    EXPECT_TRUE(entries.at({ExchangeName::Okx, MarketType::Spot}).empty());
    EXPECT_EQ(keys_of(entries, {ExchangeName::Okx, MarketType::Futures}), std::vector<std::string>{"key1"});
}

// Loads run at once on the runtime; each result lands in the shared list and
// is announced by its key, in the order the loads finish.
TEST(RunExchangeLoads, ResultsArriveAsEachLoadFinishes) {
    util::Runtime runtime({.worker_threads = 2});
    ASSERT_TRUE(runtime.start().has_value());
    {
        FakeVenues venues;
        venues.failures.push_back({{ExchangeName::Okx, MarketType::Futures}, "Loaded OKX symbols: 503"});
        const auto table = venues.table();
        ex::LoadContext context;
        context.adapters = &table;
        ex::LoadEntries entries;
        entries[{ExchangeName::Okx, MarketType::Spot}] = {};
        entries[{ExchangeName::Okx, MarketType::Futures}] = {};
        entries[{ExchangeName::Bitmart, MarketType::Spot}] = {};

        auto results = std::make_shared<ex::LoadResults>();
        // Shared with the callbacks, so a load still running when a check
        // fails never touches a destroyed list.
        struct Seen {
            std::mutex mutex;
            std::vector<Exchange> announced;
            std::vector<ex::ExchangeApiLoad> drained;
        };
        auto seen = std::make_shared<Seen>();
        auto tasks = ex::run_exchange_loads(runtime.executor(),
                                            ex::start_exchange_loads(std::move(entries), std::move(context)), results,
                                            [seen, results](Exchange key) {
                                                std::lock_guard lock(seen->mutex);
                                                seen->announced.push_back(key);
                                                for (auto& load : results->drain())
                                                    seen->drained.push_back(std::move(load));
                                            });
        EXPECT_EQ(tasks.size(), 3u);
        // One announcement may drain a result whose own announcement is
        // still on its way: wait for both.
        ASSERT_TRUE(quelt_test::eventually([&] {
            std::lock_guard lock(seen->mutex);
            return seen->drained.size() == 3 && seen->announced.size() == 3;
        }));
        {
            std::lock_guard lock(seen->mutex);
            for (const auto& load : seen->drained) {
                if (load.exchange == Exchange{ExchangeName::Okx, MarketType::Spot}) {
                    ASSERT_TRUE(load.api.has_value());
                    EXPECT_EQ(dynamic_cast<const FakeAdapter&>(**load.api).exchange(), load.exchange);
                } else {
                    ASSERT_FALSE(load.api.has_value());
                    EXPECT_EQ(ex::exchange_load_error_text(load.api.error()),
                              load.exchange.name == ExchangeName::Okx
                                  ? "Loaded OKX symbols: 503"
                                  : "Bitmart support was removed — the exchange has shut down");
                }
            }
        }
        ASSERT_TRUE(quelt_test::eventually([&] {
            return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t.is_finished(); });
        }));
    }
    runtime.stop();
    runtime.join();
}

TEST(ExchangeLoadErrorText, SuggestsAProxyOnlyWhenTheVenueWasUnreachable) {
    EXPECT_EQ(ex::exchange_load_error_text(quelt_core::Error(
                  "Loaded symbols: error sending request for url (https://api.venue/exchangeInfo)")),
              "Loaded symbols: error sending request for url (https://api.venue/exchangeInfo) — возможно требуется "
              "прокси (Settings → Proxy)");
    EXPECT_EQ(ex::exchange_load_error_text(quelt_core::Error("HTTP 403")), "HTTP 403");
}

// ---- routes ----

data::Proxy proxy(std::string name, std::string address) {
    return data::Proxy{std::move(name), data::ProxyScheme::Socks5, std::move(address), "user", "pass"};
}

ex::RouteHealth healthy(util::SteadyTime now, util::Duration latency) {
    ex::RouteHealth health;
    health.last_ok = ex::RouteHealth::Success{latency, now - 5s};
    return health;
}

ex::RouteHealth unhealthy(util::SteadyTime now) {
    auto health = healthy(now, 10ms);
    health.auth_failed = true;
    return health;
}

// A router with two user routes and a dedicated proxy, on a manual clock.
class Routes : public ::testing::Test {
protected:
    Routes() : clock_(util::SteadyTime{} + 24h, util::SystemTime{}) {
        router_ = ex::make_proxy_router({proxy("Office", "10.0.0.2:1080"), proxy("Home", "10.0.0.3:1080")}, {},
                                        &clock_);
    }

    util::SteadyTime now() const { return clock_.steady_now(); }
    void set_health(std::string name, ex::RouteHealth health) {
        router_.health->value.insert_or_assign(std::move(name), std::move(health));
    }
    void set_dedicated() { router_.dedicated->value = proxy("dispatcher", "10.0.0.1:8000"); }
    std::optional<std::string> resolved(const data::ProxySelection& selection, bool direct_failed = false) {
        const auto endpoint = ex::resolve_proxy_selection(router_, selection, direct_failed);
        if (!endpoint) return std::nullopt;
        return endpoint->address;
    }

    util::ManualClock clock_;
    ex::ProxyRouter router_;
};

TEST_F(Routes, HealthRule) {
    struct Case {
        std::string_view name;
        ex::RouteHealth health;
        bool healthy;
    };
    auto three_failures = healthy(now(), 1ms);
    three_failures.failures = {now() - 599s, now() - 10s, now()};
    auto old_failures = healthy(now(), 1ms);
    old_failures.failures = {now() - 601s, now() - 10s, now()};
    auto stale = healthy(now(), 1ms);
    stale.last_ok->at = now() - 45s;
    auto nearly_stale = healthy(now(), 1ms);
    nearly_stale.last_ok->at = now() - 44s;
    auto ahead = healthy(now(), 1ms);
    ahead.last_ok->at = now() + 1h;
    const Case cases[] = {
        {"recent_success", healthy(now(), 1ms), true},
        {"login_refused", unhealthy(now()), false},
        {"three_failures_in_ten_minutes", three_failures, false},
        {"one_failure_too_old_to_count", old_failures, true},
        {"never_succeeded", ex::RouteHealth{}, false},
        {"success_45_s_old", stale, false},
        {"success_44_s_old", nearly_stale, true},
        {"success_ahead_of_the_clock", ahead, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ex::proxy_route_healthy(c.health, now()), c.healthy) << c.name;
}

TEST_F(Routes, SelectionResolvesByHealth) {
    using namespace data::proxy_selection;
    // Nothing probed, no dedicated proxy.
    EXPECT_EQ(resolved(Builtin{}), std::nullopt);
    EXPECT_EQ(resolved(Auto{}, true), std::nullopt);
    EXPECT_EQ(resolved(Custom{"Office"}), "10.0.0.2:1080") << "an unprobed user route is used by name";
    EXPECT_EQ(resolved(Custom{"Nowhere"}), std::nullopt);

    set_dedicated();
    EXPECT_EQ(resolved(Builtin{}), "10.0.0.1:8000") << "an unprobed dedicated proxy is used";
    EXPECT_EQ(resolved(Auto{}, false), std::nullopt);
    EXPECT_EQ(resolved(Auto{}, true), "10.0.0.1:8000");
    EXPECT_EQ(resolved(Direct{}, true), std::nullopt);

    set_health(std::string(ex::dedicated_route_name), unhealthy(now()));
    EXPECT_EQ(resolved(Builtin{}), std::nullopt) << "no healthy route left: direct";
    set_health("Office", healthy(now(), 40ms));
    set_health("Home", healthy(now(), 20ms));
    EXPECT_EQ(resolved(Builtin{}), "10.0.0.3:1080") << "the fastest healthy route";

    set_health("Office", unhealthy(now()));
    EXPECT_EQ(resolved(Custom{"Office"}), "10.0.0.3:1080") << "an unhealthy choice falls back";
    set_health("Home", unhealthy(now()));
    EXPECT_EQ(resolved(Custom{"Office"}), "10.0.0.2:1080") << "with nothing better, the chosen route still";
}

TEST_F(Routes, VenueProviderMovesTheWholeVenueToAProxyAfterAFailure) {
    set_dedicated();
    auto first = std::make_shared<ex::VenueProxyProvider>(router_, ExchangeName::Okx);
    auto second = std::make_shared<ex::VenueProxyProvider>(router_, ExchangeName::Okx);
    ex::VenueProxyProvider other_venue(router_, ExchangeName::Gate);

    EXPECT_EQ(second->current_stream_proxy(), std::nullopt) << "Auto dials directly at first";
    first->report_proxy_result(true);
    EXPECT_EQ(second->current_stream_proxy(), std::nullopt);
    first->report_proxy_result(false);
    ASSERT_TRUE(second->current_stream_proxy().has_value());
    EXPECT_EQ(second->current_stream_proxy()->address, "10.0.0.1:8000");
    const auto candidates = second->candidate_proxy_endpoints();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0], second->current_stream_proxy());
    EXPECT_EQ(other_venue.current_stream_proxy(), std::nullopt);

    // A new choice forgets the failure.
    ex::set_exchange_proxy_selection(router_, ExchangeName::Okx, data::proxy_selection::Auto{});
    EXPECT_EQ(first->current_stream_proxy(), std::nullopt);
    other_venue.mark_proxy_failed();
    EXPECT_TRUE(other_venue.current_stream_proxy().has_value());
}

TEST_F(Routes, PickFollowsTheVenuesChoiceButNeverProxiesAlor) {
    set_dedicated();
    for (const auto name : {ExchangeName::Alor, ExchangeName::Xpbee, ExchangeName::Bybit})
        ex::set_exchange_proxy_selection(router_, name, data::proxy_selection::Builtin{});
    ex::set_exchange_proxy_selection(router_, ExchangeName::Gate, data::proxy_selection::Custom{"Home"});
    ex::VenueProxyProvider(router_, ExchangeName::Alor).mark_proxy_failed();

    EXPECT_EQ(ex::pick(router_, ExchangeName::Alor), std::nullopt);
    EXPECT_EQ(ex::pick(router_, ExchangeName::Xpbee)->address, "10.0.0.1:8000");
    EXPECT_EQ(ex::pick(router_, ExchangeName::Gate)->address, "10.0.0.3:1080");
    const auto endpoint = ex::pick(router_, ExchangeName::Bybit);
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->scheme, exchange_core::ProxyScheme::Socks5);
    EXPECT_EQ(endpoint->username, "user");
    EXPECT_EQ(endpoint->password, "pass");
    EXPECT_EQ(ex::pick(router_, ExchangeName::Okx), std::nullopt) << "no stored choice counts as Auto";
}

}  // namespace
