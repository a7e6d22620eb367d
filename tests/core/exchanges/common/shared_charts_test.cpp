#include "core/exchanges/common/shared_charts.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "core/util/async_test_support.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/runtime.h"

namespace {

namespace asio = boost::asio;
namespace common = quelt_core::exchanges::common;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
namespace log = quelt_core::util::log;
using common::ChartKey;
using common::ChartSessionHandles;
using common::ChartSlot;
using quelt_test::eventually;
using types::Kline;
using types::ws::StreamRunResult;
using std::chrono::minutes;

constexpr types::UtcTime ten_o_clock{std::chrono::sys_days{std::chrono::January / 5 / 2026} + std::chrono::hours{10}};
constexpr types::TimeFrame one_minute{types::TimeUnit::Minute, 1};
constexpr std::string_view replaced_message = "SharedCharts::add: занятый слот — заменяю прежнюю сессию";

util::Decimal dec(std::string_view text) { return *util::Decimal::parse(text); }

std::vector<Kline> minute_bars(int first, int last) {
    std::vector<Kline> out;
    for (int m = first; m <= last; ++m)
        out.push_back(types::make_kline(ten_o_clock + minutes{m}, one_minute, dec("100"), dec("101"), dec("99"),
                                        dec("100"), dec("1"), dec("100")));
    return out;
}

std::vector<int> opens_of(const std::vector<Kline>& klines) {
    std::vector<int> out;
    for (const auto& k : klines)
        out.push_back(static_cast<int>(std::chrono::duration_cast<minutes>(k.open_time - ten_o_clock).count()));
    return out;
}

// A venue's chart stream without a venue: each connection "fetches" the
// next REST page, builds and reseeds; every page but the last then loses
// its connection, and the last one holds until the task is aborted.
struct FakeKlineFeed {
    std::vector<std::vector<Kline>> pages;
    std::atomic<std::size_t> connections{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> ended{false};
};

asio::awaitable<StreamRunResult> fake_chart_run(std::shared_ptr<FakeKlineFeed> feed, ChartSessionHandles handles) {
    const std::size_t attempt = feed->connections.fetch_add(1);
    const auto& page = feed->pages.at(std::min(attempt, feed->pages.size() - 1));
    types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    auto state = common::build_chart_series_from_klines(page, std::move(info), one_minute);
    if (!state) co_return std::unexpected(common::chart_initial_build_error(state.error()).to_string());
    common::reseed_shared_chart_series(handles, std::move(*state));
    if (attempt + 1 < feed->pages.size()) co_return std::unexpected(std::string("connection reset"));

    struct EndMark {
        FakeKlineFeed* feed;
        ~EndMark() { feed->ended = true; }
    } mark{feed.get()};
    feed->holding = true;
    co_await util::real_clock().sleep_for(std::chrono::hours(24));
    co_return StreamRunResult{};
}

ChartKey key_of(std::uint8_t pane, ChartSlot slot, std::uint64_t instance = 1) {
    ChartKey key;
    key.pane_id.fill(pane);
    key.instance = instance;
    key.slot = slot;
    return key;
}

class SharedChartsSessions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime_.start()); }

    // What subscribe_chart does: fresh handles, the supervised stream,
    // registration; the pane gets the returned copy.
    ChartSessionHandles subscribe(const ChartKey& key, std::shared_ptr<FakeKlineFeed> feed) {
        types::ws::StreamContext<common::ChartState> context;
        context.name = "Chart";
        context.label = [] { return std::string("Binance Spot"); };
        context.run = [feed](const auto&, ChartSessionHandles handles) {
            return fake_chart_run(feed, std::move(handles));
        };
        auto stream = types::ws::spawn_supervised_stream(runtime_.make_strand(), std::move(context),
                                                         common::new_chart_session_handles(), options_);
        return charts_.add(key, std::move(stream));
    }

    static std::shared_ptr<FakeKlineFeed> holding_feed() {
        auto feed = std::make_shared<FakeKlineFeed>();
        feed->pages = {minute_bars(0, 3)};
        return feed;
    }

    std::size_t replaced_warnings() const {
        std::size_t n = 0;
        for (const auto& e : capture_.events()) n += e.message == replaced_message;
        return n;
    }

    log::ScopedCapture capture_{"trace"};
    types::ws::SupervisorOptions options_{
        types::ws::ReconnectPolicy{.initial_delay = std::chrono::milliseconds(1),
                                   .start_stagger = {},
                                   .jitter_enabled = false},
        &util::real_clock(), &util::real_random()};
    util::Runtime runtime_{util::RuntimeOptions{.worker_threads = 2}};
    // Declared last: its sessions go before the runtime they run on.
    common::SharedCharts charts_;
};

TEST_F(SharedChartsSessions, SubscribingAnOccupiedKeyWarnsOnceAndStopsTheOldSession) {
    auto first = holding_feed();
    auto second = holding_feed();
    const auto old_handles = subscribe(key_of(1, ChartSlot::Primary), first);
    ASSERT_TRUE(eventually([&] { return first->holding.load(); }));

    const auto new_handles = subscribe(key_of(1, ChartSlot::Primary), second);

    ASSERT_TRUE(eventually([&] { return first->ended.load(); }));
    ASSERT_TRUE(eventually([&] { return second->holding.load(); }));
    EXPECT_FALSE(second->ended.load());
    EXPECT_EQ(charts_.size(), 1u);
    EXPECT_NE(old_handles.slot, new_handles.slot);
    ASSERT_EQ(replaced_warnings(), 1u);
    for (const auto& e : capture_.events()) {
        if (e.message != replaced_message) continue;
        EXPECT_EQ(e.level, log::Level::warn);
        EXPECT_EQ(e.target, "quelt_core::exchanges::common::charts");
        ASSERT_NE(e.field("slot"), nullptr);
        EXPECT_EQ(*e.field("slot"), "Primary");
    }
    // The pane's copy of the old cells outlives the stopped session.
    EXPECT_TRUE(old_handles.slot->snapshot().value() != nullptr);
}

TEST_F(SharedChartsSessions, KeysDifferingInSlotOrInstanceAreSeparateSessions) {
    auto feeds = std::vector{holding_feed(), holding_feed(), holding_feed()};
    std::ignore = subscribe(key_of(1, ChartSlot::Primary), feeds[0]);
    std::ignore = subscribe(key_of(1, ChartSlot::Secondary), feeds[1]);
    std::ignore = subscribe(key_of(1, ChartSlot::Primary, 2), feeds[2]);

    for (auto& feed : feeds) ASSERT_TRUE(eventually([&] { return feed->holding.load(); }));
    EXPECT_EQ(charts_.size(), 3u);
    EXPECT_EQ(replaced_warnings(), 0u);
    for (auto& feed : feeds) EXPECT_FALSE(feed->ended.load());
}

TEST_F(SharedChartsSessions, UnsubscribeStopsOnlyItsKeyAndIgnoresUnknownKeys) {
    auto primary = holding_feed();
    auto secondary = holding_feed();
    const auto pane_handles = subscribe(key_of(1, ChartSlot::Primary), primary);
    std::ignore = subscribe(key_of(1, ChartSlot::Secondary), secondary);
    ASSERT_TRUE(eventually([&] { return primary->holding && secondary->holding; }));

    charts_.remove(key_of(2, ChartSlot::Primary));
    charts_.remove(key_of(1, ChartSlot::Primary, 7));
    EXPECT_EQ(charts_.size(), 2u);

    charts_.remove(key_of(1, ChartSlot::Primary));
    ASSERT_TRUE(eventually([&] { return primary->ended.load(); }));
    EXPECT_FALSE(charts_.contains(key_of(1, ChartSlot::Primary)));
    EXPECT_TRUE(charts_.contains(key_of(1, ChartSlot::Secondary)));
    EXPECT_FALSE(secondary->ended.load());
    EXPECT_EQ(opens_of(pane_handles.slot->snapshot().value()->series.history()), (std::vector<int>{0, 1, 2}));
}

// Connection one builds from 10:00-10:03 and drops; connection two gets an
// empty page and fails its build; connection three builds from 10:05-10:08.
// The pane ends with the first connection's history carried in front of
// the fresh one.
TEST_F(SharedChartsSessions, ReconnectReseedsWithTheOldHistoryCarriedOver) {
    auto feed = std::make_shared<FakeKlineFeed>();
    feed->pages = {minute_bars(0, 3), {}, minute_bars(5, 8)};

    const auto handles = subscribe(key_of(1, ChartSlot::Primary), feed);

    ASSERT_TRUE(eventually([&] { return feed->holding.load(); }));
    const auto cell = handles.slot->snapshot();
    ASSERT_TRUE(cell.is_live());
    EXPECT_EQ(opens_of(cell.value()->series.history()), (std::vector<int>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(opens_of({cell.value()->series.live_bar()}), std::vector<int>{8});
    EXPECT_EQ(handles.attempts->load(), 3u);
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_TRUE(handles.data_changed->load());

    std::vector<std::string> errors;
    for (const auto& e : capture_.events())
        if (e.message == "Connection failed" && e.field("error")) errors.push_back(*e.field("error"));
    EXPECT_EQ(errors, (std::vector<std::string>{"connection reset", "Failed to build initial chart: klines is empty"}));
}

}  // namespace
