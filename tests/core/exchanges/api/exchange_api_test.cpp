#include "core/exchanges/exchange_api.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "core/util/async_test_support.h"
#include "core/util/clock.h"
#include "core/util/runtime.h"

namespace {

namespace asio = boost::asio;
namespace common = quelt_core::exchanges::common;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
using quelt_core::Error;
using quelt_core::exchanges::AccountListDirectory;
using quelt_core::exchanges::AdapterShared;
using quelt_core::exchanges::BasicAccountRecord;
using quelt_core::exchanges::Deferred;
using quelt_core::exchanges::ExchangeApi;
using quelt_core::exchanges::OrderBookSubscriber;
using quelt_core::exchanges::OrderBookSubscription;
using quelt_core::exchanges::PaneId;
using quelt_core::exchanges::TradeWorker;
using quelt_test::eventually;
using types::ws::StreamRunResult;

util::Decimal dec(std::string_view text) { return *util::Decimal::parse(text); }

constexpr types::TimeFrame one_minute{types::TimeUnit::Minute, 1};
constexpr std::string_view reverse_refusal = "Fake reverse position не поддерживается";

// How one stream of the fake venue is doing: connected and waiting, or
// ended (its coroutine frame is gone).
struct StreamProbe {
    std::atomic<bool> holding{false};
    std::atomic<bool> ended{false};
};

// A connection that holds until its task is aborted.
template <class T>
asio::awaitable<StreamRunResult> hold_until_aborted(std::shared_ptr<StreamProbe> probe, const util::Clock* clock,
                                                    types::ws::StreamHandles<T>) {
    struct EndMark {
        StreamProbe* probe;
        ~EndMark() { probe->ended = true; }
    } mark{probe.get()};
    probe->holding = true;
    co_await clock->sleep_for(std::chrono::hours(24));
    co_return StreamRunResult{};
}

// A venue that brings only the operations without a default. Its streams
// run under the supervisor on a manual clock, so nothing but an abort ends
// them, and nothing touches the network.
class FakeVenue final : public ExchangeApi {
public:
    FakeVenue(util::Strand strand, const util::ManualClock* clock, AdapterShared shared = {})
        : ExchangeApi(std::move(shared)), strand_(std::move(strand)), clock_(clock) {
        options_.policy.start_stagger = {};
        options_.policy.jitter_enabled = false;
        options_.clock = clock_;
    }

    std::span<const types::SymbolInfo> symbols() const override { return symbols_; }
    Deferred<std::vector<types::SymbolInfo>> fetch_instruments() const override { return instruments(symbols_); }
    void set_symbols(std::vector<types::SymbolInfo> symbols) override { symbols_ = std::move(symbols); }
    std::span<const types::OrderType> supported_order_kinds() const override { return kinds_; }
    Deferred<util::Decimal> last_price(std::string) const override { return price(); }

    void subscribe_order_book_and_trades(OrderBookSubscription subscription) const override {
        quelt_core::order_book::LiveBookEntry entry;
        entry.symbol = subscription.symbol;
        entry.account_key = subscription.subscriber.account_key;
        entry.pane_id = subscription.subscriber.pane_id;
        entry.instance = subscription.subscriber.instance;
        shared().books->add(std::move(entry));

        auto probe = std::make_shared<StreamProbe>();
        book_probes.push_back(probe);
        types::ws::StreamContext<int> context;
        context.name = "Order book";
        context.run = [probe, clock = clock_](const auto&, types::ws::StreamHandles<int> handles) {
            return hold_until_aborted<int>(probe, clock, std::move(handles));
        };
        auto stream = types::ws::spawn_supervised_stream(strand_, std::move(context),
                                                         types::ws::new_stream_handles<int>(), options_);
        shared().book_streams->insert(std::move(subscription.subscriber), std::move(stream.task));
    }

    common::ChartSessionHandles subscribe_chart(types::SymbolInfo, types::TimeFrame,
                                                common::ChartKey key) const override {
        auto probe = std::make_shared<StreamProbe>();
        chart_probes.push_back(probe);
        types::ws::StreamContext<common::ChartState> context;
        context.name = "Chart";
        context.run = [probe, clock = clock_](const auto&, common::ChartSessionHandles handles) {
            return hold_until_aborted<common::ChartState>(probe, clock, std::move(handles));
        };
        return shared().charts->add(key, types::ws::spawn_supervised_stream(strand_, std::move(context),
                                                                            common::new_chart_session_handles(),
                                                                            options_));
    }

    std::span<const types::TimeFrame> supported_time_frames() const override { return frames_; }
    Deferred<std::uint32_t> get_leverage(std::string, std::string) const override { return leverage(); }
    Deferred<void> set_leverage(std::string, std::string, std::uint32_t) const override { return done(); }
    void place_order(std::string, types::PlaceOrder) const override {}
    void reverse_position(std::string, types::PlaceOrder) const override {
        refuse_with_notice(std::string(reverse_refusal));
    }
    void cancel_orders(std::string, std::string, std::vector<std::string>) const override {}
    Deferred<void> cancel_all_orders(std::string, std::string) const override { return done(); }
    Deferred<void> connect_account(types::ConnectionCredentials) const override { return done(); }
    void add_auth(const types::ConnectionCredentials&) const override {}
    std::expected<TradeWorker, Error> trade_worker(std::string) const override { return TradeWorker{}; }

    // What the streams started so far do, in order of subscription.
    mutable std::vector<std::shared_ptr<StreamProbe>> book_probes;
    mutable std::vector<std::shared_ptr<StreamProbe>> chart_probes;

private:
    static Deferred<std::vector<types::SymbolInfo>> instruments(std::vector<types::SymbolInfo> list) {
        co_return list;
    }
    static Deferred<util::Decimal> price() { co_return dec("1"); }
    static Deferred<std::uint32_t> leverage() { co_return 1u; }
    static Deferred<void> done() { co_return std::expected<void, Error>{}; }

    std::vector<types::SymbolInfo> symbols_;
    static constexpr types::OrderType kinds_[] = {types::OrderType::Limit, types::OrderType::Market};
    static constexpr types::TimeFrame frames_[] = {one_minute};
    util::Strand strand_;
    const util::ManualClock* clock_;
    types::ws::SupervisorOptions options_;
};

// ---- default deferred bodies ----------------------------------------------

// What a future came to after one run of an otherwise idle loop.
struct Settled {
    bool resolved = false;
    bool ok = false;
    bool empty = false;  // an empty list or an absent value
    std::string error;
};

template <class T>
Settled settle(Deferred<T> future) {
    asio::io_context context;
    Settled out;
    asio::co_spawn(context, std::move(future), [&](std::exception_ptr e, std::expected<T, Error> result) {
        if (e) return;
        out.resolved = true;
        out.ok = result.has_value();
        if (!result) {
            out.error = result.error().message();
        } else if constexpr (std::is_void_v<T>) {
            out.empty = true;
        } else if constexpr (requires { result->empty(); }) {
            out.empty = result->empty();
        } else if constexpr (requires { result->has_value(); }) {
            out.empty = !result->has_value();
        }
    });
    context.run();
    return out;
}

struct DeferredDefaultCase {
    std::string_view name;
    Settled (*run)(const ExchangeApi&);
    std::string_view error;  // empty: resolves to an empty list or an absent value
};

const types::UtcTime some_time{std::chrono::sys_days{std::chrono::January / 5 / 2026}};

const DeferredDefaultCase deferred_default_cases[] = {
    {"fetch_recent_trades", [](const ExchangeApi& a) { return settle(a.fetch_recent_trades("BTCUSDT", 50)); }, ""},
    {"fetch_klines", [](const ExchangeApi& a) { return settle(a.fetch_klines("BTCUSDT", one_minute, 50)); }, ""},
    {"fetch_kline_history",
     [](const ExchangeApi& a) { return settle(a.fetch_kline_history("BTCUSDT", one_minute, some_time, 50)); }, ""},
    {"fetch_ticker_24h", [](const ExchangeApi& a) { return settle(a.fetch_ticker_24h()); }, ""},
    {"fetch_funding_info", [](const ExchangeApi& a) { return settle(a.fetch_funding_info("BTCUSDT")); }, ""},
    {"fetch_trade_history",
     [](const ExchangeApi& a) { return settle(a.fetch_trade_history("key", some_time, {"BTCUSDT", "ETHUSDT"})); },
     ""},
    {"fetch_funding_history",
     [](const ExchangeApi& a) { return settle(a.fetch_funding_history("key", some_time, {"BTCUSDT"})); }, ""},
    {"get_leverage_brackets", [](const ExchangeApi& a) { return settle(a.get_leverage_brackets("key", "BTCUSDT")); },
     "get_leverage_brackets not implemented for this exchange"},
    {"get_max_position_reference",
     [](const ExchangeApi& a) { return settle(a.get_max_position_reference({}, "BTC", "USDT")); },
     "get_max_position_reference not implemented for this exchange"},
    {"query_max_position", [](const ExchangeApi& a) { return settle(a.query_max_position({}, "BTC", "USDT")); },
     "query_max_position not implemented for this exchange"},
    {"transfer",
     [](const ExchangeApi& a) {
         return settle(a.transfer("key", dec("10"), "USDT", quelt_core::exchanges::TransferDirection::SpotToFutures));
     },
     "Transfer не поддерживается этой биржей"},
    {"withdraw",
     [](const ExchangeApi& a) { return settle(a.withdraw("key", 56, "USDT", dec("10"), dec("0.5"), "0xabc")); },
     "Withdraw не поддерживается этой биржей"},
    {"estimate_fee", [](const ExchangeApi& a) { return settle(a.estimate_fee(56, "USDT")); },
     "Estimate fee не поддерживается этой биржей"},
};

// Tests that only call the defaults need no runtime: the fake's streams are
// never started.
class ExchangeApiDefaults : public ::testing::Test {
protected:
    util::ManualClock clock_;
    asio::io_context idle_;
    FakeVenue venue_{asio::make_strand(idle_.get_executor()), &clock_};
};

class DeferredDefaults : public ExchangeApiDefaults, public ::testing::WithParamInterface<DeferredDefaultCase> {};

TEST_P(DeferredDefaults, ResolveOnFirstRunWithTheFixedAnswer) {
    const auto& c = GetParam();
    const auto got = c.run(venue_);
    ASSERT_TRUE(got.resolved);
    EXPECT_EQ(got.ok, c.error.empty());
    if (c.error.empty()) EXPECT_TRUE(got.empty);
    else EXPECT_EQ(got.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(ExchangeApi, DeferredDefaults, ::testing::ValuesIn(deferred_default_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeApiDefaults, DeferredDefaultOutlivesTheAdapter) {
    auto venue = std::make_unique<FakeVenue>(asio::make_strand(idle_.get_executor()), &clock_);
    auto future = venue->withdraw("key", 1, "ETH", dec("1"), dec("0"), "0xabc");
    venue.reset();
    EXPECT_EQ(settle(std::move(future)).error, "Withdraw не поддерживается этой биржей");
}

// ---- default immediate bodies ---------------------------------------------

TEST_F(ExchangeApiDefaults, ImmediateDefaultsAnswerTheFixedValues) {
    types::PlaceOrder trailing;
    trailing.order_type = types::OrderType::TrailingStop;
    trailing.reduce_only = true;

    EXPECT_EQ(venue_.metadata_for_cache(), std::nullopt);
    EXPECT_EQ(venue_.take_ticker_updates(), std::nullopt);
    EXPECT_EQ(venue_.query_leverage_limit({}, "BTC", "USDT", 20), std::nullopt);
    EXPECT_TRUE(venue_.is_trading_ready());
    EXPECT_TRUE(venue_.supports_sml_auto_stop_loss());
    EXPECT_FALSE(venue_.supports_native_trailing(trailing));
    EXPECT_FALSE(venue_.supports_transfer());
    EXPECT_FALSE(venue_.supports_withdraw());
    EXPECT_TRUE(venue_.withdraw_chains().empty());
}

TEST_F(ExchangeApiDefaults, TickerHandlesOfAVenueWithoutTickerStreamStayUntouched) {
    const auto first = venue_.subscribe_tickers("BTCUSDT");
    const auto second = venue_.subscribe_tickers("BTCUSDT");

    EXPECT_NE(first.slot, second.slot);  // fresh each time, shared with nothing
    EXPECT_EQ(first.slot->tag(), types::ws::SlotTag::Empty);
    EXPECT_EQ(first.attempts->load(), 0u);
    EXPECT_FALSE(first.data_changed->load());
}

// ---- refusals and silent starting operations ------------------------------

TEST_F(ExchangeApiDefaults, RefusalsReachTheNoticeQueueOncePerCall) {
    types::OcoOrderRequest oco;
    oco.base = "BTC";
    oco.quote = "USDT";
    venue_.place_oco_order("key", oco);
    venue_.cancel_oco_order("key", "BTCUSDT", 7);
    EXPECT_TRUE(venue_.take_notices().empty());

    venue_.reverse_position("key", types::PlaceOrder{});
    venue_.reverse_position("key", types::PlaceOrder{});
    const types::Notice refusal{-1, std::string(reverse_refusal)};
    EXPECT_EQ(venue_.take_notices(), (std::vector<types::Notice>{refusal, refusal}));
    EXPECT_TRUE(venue_.take_notices().empty());
}

// ---- account operations ---------------------------------------------------

class ExchangeApiAccounts : public ::testing::Test {
protected:
    static AdapterShared shared_with(std::shared_ptr<types::AccountList<BasicAccountRecord>> list) {
        AdapterShared shared;
        shared.accounts = std::make_shared<AccountListDirectory<BasicAccountRecord>>(std::move(list));
        return shared;
    }

    util::ManualClock clock_;
    asio::io_context idle_;
    std::shared_ptr<types::AccountList<BasicAccountRecord>> list_ =
        std::make_shared<types::AccountList<BasicAccountRecord>>();
    FakeVenue venue_{asio::make_strand(idle_.get_executor()), &clock_, shared_with(list_)};
};

TEST_F(ExchangeApiAccounts, DefaultsWorkOnTheAdaptersAccountList) {
    EXPECT_TRUE(venue_.connected_api_keys().empty());
    list_->add(BasicAccountRecord{"k1", types::new_user_data_handles()});

    EXPECT_EQ(venue_.connected_api_keys(), std::vector<std::string>{"k1"});
    EXPECT_EQ(venue_.connected_accounts(), (std::vector<std::pair<std::string, bool>>{{"k1", false}}));
    EXPECT_TRUE(venue_.take_accounts_changed());
    EXPECT_FALSE(venue_.take_accounts_changed());
    EXPECT_TRUE(venue_.account_handles("k1").has_value());
    EXPECT_FALSE(venue_.account_handles("k2").has_value());
    EXPECT_FALSE(venue_.take_account_update("k2").has_value());

    EXPECT_TRUE(venue_.remove_auth("k2"));
    EXPECT_EQ(venue_.connected_api_keys().size(), 1u);
    EXPECT_TRUE(venue_.remove_auth("k1"));
    EXPECT_TRUE(venue_.connected_api_keys().empty());
    EXPECT_TRUE(venue_.take_accounts_changed());
}

// ---- subscriptions --------------------------------------------------------

PaneId pane(std::uint8_t fill) {
    PaneId id;
    id.fill(fill);
    return id;
}

class ExchangeApiSubscriptions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime_.start()); }

    void subscribe_book(std::uint8_t pane_fill, std::uint64_t instance, std::optional<std::string> key) {
        venue_->subscribe_order_book_and_trades(
            OrderBookSubscription{"BTCUSDT", OrderBookSubscriber{pane(pane_fill), instance, std::move(key)}});
        const auto& probe = *venue_->book_probes.back();
        ASSERT_TRUE(eventually([&] { return probe.holding.load(); }));
    }

    util::ManualClock clock_;
    util::Runtime runtime_{util::RuntimeOptions{.worker_threads = 2}};
    AdapterShared shared_{.accounts = nullptr,
                          .notices = std::make_shared<types::NoticeQueue>(),
                          .charts = std::make_shared<common::SharedCharts>(),
                          .books = std::make_shared<quelt_core::order_book::LiveBookRegistry>()};
    // Declared last: its streams go before the runtime they run on.
    std::unique_ptr<FakeVenue> venue_ = std::make_unique<FakeVenue>(runtime_.make_strand(), &clock_, shared_);
};

TEST_F(ExchangeApiSubscriptions, UnsubscribingABookStopsOnlyThatSubscribersBooksAndStream) {
    subscribe_book(1, 1, std::nullopt);  // the market alone
    subscribe_book(1, 1, "k1");          // same pane instance, with an account
    subscribe_book(1, 2, std::nullopt);  // the pane's next content
    ASSERT_EQ(shared_.books->size(), 3u);

    venue_->unsubscribe_order_book(pane(1), 1, std::nullopt);

    ASSERT_TRUE(eventually([&] { return venue_->book_probes[0]->ended.load(); }));
    EXPECT_FALSE(venue_->book_probes[1]->ended.load());
    EXPECT_FALSE(venue_->book_probes[2]->ended.load());
    EXPECT_EQ(shared_.book_streams->size(), 2u);
    const auto left = shared_.books->visit([](const auto& entries) {
        std::vector<std::pair<std::uint64_t, std::optional<std::string>>> out;
        for (const auto& e : entries) out.emplace_back(e.instance, e.account_key);
        return out;
    });
    EXPECT_EQ(left, (std::vector<std::pair<std::uint64_t, std::optional<std::string>>>{{1, "k1"}, {2, std::nullopt}}));

    venue_->unsubscribe_order_book(pane(1), 1, std::string("k1"));
    EXPECT_TRUE(eventually([&] { return venue_->book_probes[1]->ended.load(); }));
    EXPECT_EQ(shared_.books->size(), 1u);
}

TEST_F(ExchangeApiSubscriptions, UnsubscribingAChartStopsItsSessionAndIgnoresUnknownKeys) {
    common::ChartKey key;
    key.pane_id = pane(3);
    key.instance = 1;
    const auto handles = venue_->subscribe_chart(types::SymbolInfo{}, one_minute, key);
    ASSERT_TRUE(eventually([&] { return venue_->chart_probes[0]->holding.load(); }));

    common::ChartKey other = key;
    other.slot = common::ChartSlot::Secondary;
    venue_->unsubscribe_chart(other);
    EXPECT_EQ(shared_.charts->size(), 1u);

    venue_->unsubscribe_chart(key);
    EXPECT_TRUE(eventually([&] { return venue_->chart_probes[0]->ended.load(); }));
    EXPECT_FALSE(shared_.charts->contains(key));
    EXPECT_EQ(handles.attempts->load(), 1u);
}

// ---- boxing a built adapter -----------------------------------------------

Deferred<std::unique_ptr<FakeVenue>> build_venue(std::unique_ptr<FakeVenue> venue) { co_return std::move(venue); }
Deferred<std::unique_ptr<FakeVenue>> fail_build() { co_return std::unexpected(Error("no symbols")); }

TEST(BoxExchangeApi, BoxesTheBuiltAdapterOrCarriesTheConstructionError) {
    util::ManualClock clock;
    asio::io_context context;
    const types::Exchange exchange{types::ExchangeName::Binance, types::MarketType::Futures};
    std::vector<quelt_core::exchanges::ExchangeApiLoad> loads;
    auto keep = [&](std::exception_ptr, quelt_core::exchanges::ExchangeApiLoad load) {
        loads.push_back(std::move(load));
    };
    auto venue = std::make_unique<FakeVenue>(asio::make_strand(context.get_executor()), &clock);
    asio::co_spawn(context, quelt_core::exchanges::box_exchange_api(exchange, build_venue(std::move(venue))), keep);
    asio::co_spawn(context, quelt_core::exchanges::box_exchange_api(exchange, fail_build()), keep);
    context.run();

    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].exchange, exchange);
    ASSERT_TRUE(loads[0].api.has_value());
    EXPECT_EQ((*loads[0].api)->supported_order_kinds().size(), 2u);
    ASSERT_FALSE(loads[1].api.has_value());
    EXPECT_EQ(loads[1].api.error().message(), "no symbols");
}

}  // namespace
