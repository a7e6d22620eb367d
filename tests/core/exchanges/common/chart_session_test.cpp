#include "core/exchanges/common/chart_session.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/data_changed.h"
#include "core/util/log.h"

namespace {

namespace common = quelt_core::exchanges::common;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
namespace log = quelt_core::util::log;
using common::ChartSessionHandles;
using common::ChartState;
using types::Kline;
using types::TimeFrame;
using types::TimeUnit;
using std::chrono::minutes;

// 2026-01-05 10:00 UTC: bar `i` of a minute series opens `i` minutes later.
constexpr types::UtcTime ten_o_clock{std::chrono::sys_days{std::chrono::January / 5 / 2026} + std::chrono::hours{10}};
constexpr TimeFrame one_minute{TimeUnit::Minute, 1};
constexpr TimeFrame five_minutes{TimeUnit::Minute, 5};

util::Decimal dec(std::string_view text) { return *util::Decimal::parse(text); }

Kline bar(int minute, TimeFrame frame = one_minute, std::string_view low = "100", std::string_view high = "110") {
    return types::make_kline(ten_o_clock + minutes{minute}, frame, dec(low), dec(high), dec(low), dec(high), dec("1"),
                             dec("100"));
}

std::vector<Kline> bars(const std::vector<int>& opens, TimeFrame frame = one_minute) {
    std::vector<Kline> out;
    for (int m : opens) out.push_back(bar(m, frame));
    return out;
}

std::vector<int> opens_of(const std::vector<Kline>& klines) {
    std::vector<int> out;
    for (const auto& k : klines)
        out.push_back(static_cast<int>(std::chrono::duration_cast<minutes>(k.open_time - ten_o_clock).count()));
    return out;
}

types::SymbolInfo instrument(std::string symbol) {
    types::SymbolInfo info;
    info.symbol = std::move(symbol);
    info.pair = {"BTC", "USDT"};
    info.price_precision = dec("0.01");
    info.size_precision = dec("0.001");
    info.contract_size = dec("1");
    info.trading = true;
    return info;
}

ChartState built(std::vector<int> opens, std::string symbol = "BTCUSDT", TimeFrame frame = one_minute) {
    auto state = common::build_chart_series_from_klines(bars(opens, frame), instrument(std::move(symbol)), frame);
    EXPECT_TRUE(state.has_value());
    return std::move(*state);
}

// The state the pane would read: tag and a copy of the value.
types::ws::SlotState<ChartState> read_cell(const ChartSessionHandles& handles) { return handles.slot->snapshot(); }

void lower_flags(const ChartSessionHandles& handles) {
    handles.state_changed->store(false);
    handles.data_changed->store(false);
    std::ignore = util::data_changed_signal().take();
}

TEST(ChartSessionHandles, StartResetRaisedChangedLoweredEmpty) {
    const auto handles = common::new_chart_session_handles();
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_FALSE(handles.data_changed->load());
    EXPECT_EQ(handles.attempts->load(), 0u);
    EXPECT_EQ(handles.slot->tag(), types::ws::SlotTag::Empty);
}

TEST(BuildChartSeries, EmptyListFailsWithItsTextInsideTheInitialBuildError) {
    auto state = common::build_chart_series_from_klines({}, instrument("BTCUSDT"), one_minute);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().to_string(), "klines is empty");
    EXPECT_EQ(common::chart_initial_build_error(state.error()).to_string(),
              "Failed to build initial chart: klines is empty");
}

TEST(BuildChartSeries, LastKlineIsLiveAndRangeCoversHistoryOnly) {
    // The live bar reaches far outside the history's prices: the range must
    // not include it.
    std::vector<Kline> klines{bar(0, one_minute, "95", "105"), bar(1, one_minute, "90", "101"),
                              bar(2, one_minute, "1", "999")};
    auto state = common::build_chart_series_from_klines(klines, instrument("ETHUSDT"), five_minutes);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->symbol_info.symbol, "ETHUSDT");
    EXPECT_EQ(state->time_frame, five_minutes);
    EXPECT_EQ(opens_of(state->series.history()), (std::vector<int>{0, 1}));
    EXPECT_EQ(state->series.live_bar(), klines[2]);
    ASSERT_TRUE(state->series.price_range().has_value());
    EXPECT_EQ(state->series.price_range()->low, dec("90"));
    EXPECT_EQ(state->series.price_range()->high, dec("105"));
    EXPECT_EQ(*state->series.history_snapshot(), state->series.history());
    EXPECT_FALSE(state->series.pending_view_change().has_value());
}

TEST(BuildChartSeries, OneKlineGivesEmptyHistoryAndNoRange) {
    const auto state = built({7});
    EXPECT_TRUE(state.series.history().empty());
    EXPECT_FALSE(state.series.price_range().has_value());
    EXPECT_EQ(state.series.live_bar(), bar(7));
}

struct ReseedCase {
    std::string_view name;
    // The cell before the reseed: no history opens means an empty cell.
    std::optional<std::vector<int>> old_opens;
    bool old_retired;
    std::string_view fresh_symbol;
    TimeFrame fresh_frame;
    std::vector<int> fresh_opens;
    std::vector<int> history_after;
    // The warning's missed_bars, when a gap warning is expected.
    std::optional<std::string_view> missed_bars;
};

// The old state is always BTCUSDT on one minute; the last old open is its
// live bar, which never carries over.
const ReseedCase reseed_cases[] = {
    {"first_build_into_empty_cell", std::nullopt, false, "BTCUSDT", one_minute, {0, 1, 2}, {0, 1}, std::nullopt},
    {"gap_of_five_bars_warns_four_missed", std::vector{-2, -1, 0, 1}, true, "BTCUSDT", one_minute, {5, 6, 7},
     {-2, -1, 0, 5, 6}, "4"},
    {"gap_of_exactly_two_bars_is_quiet", std::vector{-2, -1, 0, 1}, true, "BTCUSDT", one_minute, {2, 3, 4},
     {-2, -1, 0, 2, 3}, std::nullopt},
    {"live_old_state_carries_over_too", std::vector{-2, -1, 0, 1}, false, "BTCUSDT", one_minute, {2, 3},
     {-2, -1, 0, 2}, std::nullopt},
    {"overlap_adds_only_bars_before_fresh_start", std::vector{-2, -1, 0, 1, 2, 3, 4}, true, "BTCUSDT", one_minute,
     {1, 2, 3, 4, 5}, {-2, -1, 0, 1, 2, 3, 4}, std::nullopt},
    {"one_kline_fresh_list_measures_gap_from_its_live_bar", std::vector{-2, -1, 0, 1}, true, "BTCUSDT", one_minute,
     {5}, {-2, -1, 0}, "4"},
    {"other_time_frame_carries_nothing", std::vector{-2, -1, 0, 1}, true, "BTCUSDT", five_minutes, {100, 105, 110},
     {100, 105}, std::nullopt},
    {"other_symbol_carries_nothing", std::vector{-2, -1, 0, 1}, true, "ETHUSDT", one_minute, {2, 3, 4}, {2, 3},
     std::nullopt},
};

class ReseedSharedChartSeries : public ::testing::TestWithParam<ReseedCase> {
protected:
    log::ScopedCapture capture_{"trace"};
    ChartSessionHandles handles_ = common::new_chart_session_handles();
};

TEST_P(ReseedSharedChartSeries, InstallsFreshStateWithCarriedHistory) {
    const auto& c = GetParam();
    if (c.old_opens) {
        common::reseed_shared_chart_series(handles_, built(*c.old_opens));
        if (c.old_retired) types::ws::retire_stream_slot(handles_);
    }
    lower_flags(handles_);

    common::reseed_shared_chart_series(handles_, built(c.fresh_opens, std::string(c.fresh_symbol), c.fresh_frame));

    const auto cell = read_cell(handles_);
    ASSERT_TRUE(cell.is_live());
    EXPECT_EQ(cell.value()->symbol_info.symbol, c.fresh_symbol);
    EXPECT_EQ(opens_of(cell.value()->series.history()), c.history_after);
    EXPECT_EQ(opens_of(*cell.value()->series.history_snapshot()), c.history_after);
    EXPECT_EQ(cell.value()->series.live_bar(), bar(c.fresh_opens.back(), c.fresh_frame));
    EXPECT_TRUE(handles_.data_changed->load());
    EXPECT_TRUE(handles_.state_changed->load());
    EXPECT_TRUE(util::data_changed_signal().take());

    std::vector<log::CapturedEvent> gaps;
    for (auto& e : capture_.events())
        if (e.message == "Chart reseed: gap between old and fresh series") gaps.push_back(e);
    if (!c.missed_bars) {
        EXPECT_TRUE(gaps.empty());
        return;
    }
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].level, log::Level::warn);
    EXPECT_EQ(gaps[0].target, "quelt_core::exchanges::common::tracker");
    ASSERT_NE(gaps[0].field("missed_bars"), nullptr);
    EXPECT_EQ(*gaps[0].field("missed_bars"), *c.missed_bars);
    ASSERT_NE(gaps[0].field("symbol"), nullptr);
    EXPECT_EQ(*gaps[0].field("symbol"), "BTCUSDT");
    ASSERT_NE(gaps[0].field("time_frame"), nullptr);
    EXPECT_EQ(*gaps[0].field("time_frame"), "TimeFrame { unit: Minute, interval: 1 }");
}

INSTANTIATE_TEST_SUITE_P(Charts, ReseedSharedChartSeries, ::testing::ValuesIn(reseed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReseedSharedChartSeriesCap, NearlyFullFreshHistoryTakesOnlyTheNewestOldBars) {
    std::vector<int> old_opens;
    for (int m = -30; m <= 0; ++m) old_opens.push_back(m);  // 30 history bars, live at 0
    std::vector<int> fresh_opens;
    for (int m = 0; m <= 19'990; ++m) fresh_opens.push_back(m);  // 19,990 history bars
    auto handles = common::new_chart_session_handles();
    common::reseed_shared_chart_series(handles, built(old_opens));

    common::reseed_shared_chart_series(handles, built(fresh_opens));

    const auto cell = read_cell(handles);
    const auto& history = cell.value()->series.history();
    ASSERT_EQ(history.size(), 20'000u);
    EXPECT_EQ(opens_of({history.front()}), std::vector<int>{-10});
    EXPECT_EQ(opens_of({history[10]}), std::vector<int>{0});
}

// A bar length beyond the millisecond range must not wrap around: this
// interval of years would wrap to about 355 days and turn a four-year gap
// into a false warning.
TEST(ReseedSharedChartSeriesGap, HugeIntervalDoesNotWrapIntoAFalseWarning) {
    log::ScopedCapture capture("trace");
    const TimeFrame huge{TimeUnit::Year, 583'344'215u};
    constexpr int four_years = 4 * 365 * 24 * 60;
    auto handles = common::new_chart_session_handles();
    ChartState old = built({0, 1, 2});
    old.time_frame = huge;
    common::reseed_shared_chart_series(handles, std::move(old));
    ChartState fresh = built({four_years, four_years + 1});
    fresh.time_frame = huge;

    common::reseed_shared_chart_series(handles, std::move(fresh));

    for (const auto& e : capture.events()) EXPECT_NE(e.message, "Chart reseed: gap between old and fresh series");
    EXPECT_EQ(opens_of(read_cell(handles).value()->series.history()), (std::vector<int>{0, 1, four_years}));
}

class ChartStreamBatch : public ::testing::Test {
protected:
    void SetUp() override { lower_flags(handles_); }

    ChartSessionHandles handles_ = common::new_chart_session_handles();
};

common::ChartKlineMessage kline_message(int minute, std::string_view close, std::string_view volume) {
    return common::ChartKlineMessage{ten_o_clock + minutes{minute}, dec("100"), dec(close), dec("100"), dec(close),
                                     dec(volume), dec("0")};
}

TEST_F(ChartStreamBatch, DroppedBeforeTheFirstBuildAndWhileRetired) {
    const std::vector<common::ChartStreamItem> items{kline_message(3, "120", "5")};
    EXPECT_FALSE(common::apply_chart_stream_batch(handles_, items));
    EXPECT_FALSE(handles_.data_changed->load());
    EXPECT_FALSE(util::data_changed_signal().take());

    common::reseed_shared_chart_series(handles_, built({0, 1}));
    types::ws::retire_stream_slot(handles_);
    lower_flags(handles_);
    EXPECT_FALSE(common::apply_chart_stream_batch(handles_, items));
    EXPECT_FALSE(handles_.data_changed->load());
    EXPECT_EQ(read_cell(handles_).value()->series.live_bar(), bar(1));
}

TEST_F(ChartStreamBatch, AppliesItemsInOrderAndRaisesSeriesChangedOnly) {
    common::reseed_shared_chart_series(handles_, built({0, 1}));
    lower_flags(handles_);
    const std::vector<common::ChartStreamItem> items{
        kline_message(1, "115", "2"),                                                   // same bar, more volume
        common::ChartTradeMessage{ten_o_clock + minutes{3}, dec("130"), dec("0.5")},  // completes 1 and gap bar 2
        kline_message(3, "125", "4"),
    };

    ASSERT_TRUE(common::apply_chart_stream_batch(handles_, items));

    const auto cell = read_cell(handles_);
    const auto& series = cell.value()->series;
    EXPECT_EQ(opens_of(series.history()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(series.history()[1].close, dec("115"));
    EXPECT_EQ(opens_of({series.live_bar()}), std::vector<int>{3});
    EXPECT_EQ(series.live_bar().close, dec("125"));
    EXPECT_EQ(series.live_bar().volume, dec("4"));
    EXPECT_TRUE(handles_.data_changed->load());
    EXPECT_FALSE(handles_.state_changed->load());
    EXPECT_TRUE(util::data_changed_signal().take());
}

TEST_F(ChartStreamBatch, RefusedUpdateIsSkippedAndTheRestApplies) {
    log::ScopedCapture capture("trace");
    common::reseed_shared_chart_series(handles_, built({0, 1}));
    lower_flags(handles_);
    // Years ahead of the live bar: more gap bars than any update may fill.
    const std::vector<common::ChartStreamItem> items{
        kline_message(60 * 24 * 365 * 5, "500", "1"),
        kline_message(1, "117", "3"),
    };

    ASSERT_TRUE(common::apply_chart_stream_batch(handles_, items));

    const auto cell = read_cell(handles_);
    EXPECT_EQ(opens_of(cell.value()->series.history()), std::vector<int>{0});
    EXPECT_EQ(cell.value()->series.live_bar().close, dec("117"));
    EXPECT_TRUE(handles_.data_changed->load());
    bool logged = false;
    for (const auto& e : capture.events())
        logged |= e.message == "Chart update refused" && e.level == log::Level::warn;
    EXPECT_TRUE(logged);
}

}  // namespace
