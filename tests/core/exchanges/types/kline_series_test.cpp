#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/chart_series.h"
#include "core/exchanges/types/kline.h"

namespace kline_series_test {

using namespace quelt_core::exchanges::types;
using namespace std::chrono;
using quelt_core::util::Decimal;

Decimal dec(std::string_view s) { return Decimal::parse(s).value(); }

constexpr TimeFrame one_minute{TimeUnit::Minute, 1};
const UtcTime t0 = UtcTime{sys_days{year{2024} / 5 / 1}} + hours{10};

// A one-minute bar `i` minutes after 10:00 whose low and high are given.
Kline minute(int i, std::string_view low = "100", std::string_view high = "100", std::string_view volume = "1") {
    return make_kline(t0 + minutes{i}, one_minute, dec(low), dec(high), dec(low), dec(high), dec(volume), dec("0"));
}

std::vector<int> minutes_of(const std::vector<Kline>& bars) {
    std::vector<int> out;
    for (const auto& b : bars) out.push_back(static_cast<int>(duration_cast<minutes>(b.open_time - t0).count()));
    return out;
}

TEST(ChartSeries, BuiltFromHistoryAndLiveBar) {
    const ChartSeries series({minute(0, "99", "101"), minute(1, "95", "100"), minute(2, "98", "104")},
                             minute(3, "1", "500"));
    ASSERT_TRUE(series.price_range());
    // The live bar is not part of the range.
    EXPECT_EQ(series.price_range()->low, dec("95"));
    EXPECT_EQ(series.price_range()->high, dec("104"));
    EXPECT_EQ(*series.history_snapshot(), series.history());
    EXPECT_FALSE(series.pending_view_change());

    const ChartSeries single({}, minute(0));
    EXPECT_FALSE(single.price_range());
}

// Merge results handed to the series, as a chart stream applies one
// message after another.
TEST(ApplyKlineBatch, MergesFeedHistoryAndCurrentCandle) {
    ChartSeries series({minute(0, "99", "101")}, minute(1, "100", "100", "5"));

    auto r = apply_kline_update(series.live_bar(), minute(0, "1", "1", "9"), one_minute);
    ASSERT_TRUE(r);
    apply_kline_batch(series, *r);
    EXPECT_FALSE(series.pending_view_change()) << "an outdated update shows nothing new";

    r = apply_trade_to_kline(series.live_bar(), t0 + minutes{1} + seconds{30}, dec("102"), dec("1"), one_minute);
    ASSERT_TRUE(r);
    apply_kline_batch(series, *r);
    ASSERT_TRUE(series.pending_view_change());
    EXPECT_EQ(series.take_pending_view_change()->high, dec("102"));
    EXPECT_FALSE(series.pending_view_change());
    EXPECT_EQ(series.history().size(), 1u);

    r = apply_trade_to_kline(series.live_bar(), t0 + minutes{4}, dec("90"), dec("2"), one_minute);
    ASSERT_TRUE(r);
    apply_kline_batch(series, *r);
    EXPECT_EQ(minutes_of(series.history()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(series.price_range()->low, dec("90")) << "the flat gap bars widen the range";
    EXPECT_EQ(series.price_range()->high, dec("102"));
    ASSERT_TRUE(series.pending_view_change());
    EXPECT_EQ(series.pending_view_change()->open_time, t0 + minutes{4});
    EXPECT_EQ(*series.history_snapshot(), series.history());
}

TEST(ChartSeries, SnapshotHeldByTheViewIsNotChanged) {
    ChartSeries series({minute(0)}, minute(1));
    const auto held = series.history_snapshot();
    series.append_bars(std::vector<Kline>{minute(1), minute(2)});
    EXPECT_EQ(held->size(), 1u);
    EXPECT_EQ(series.history_snapshot()->size(), 3u);
    EXPECT_NE(series.history_snapshot(), held);
    EXPECT_EQ(*series.history_snapshot(), series.history());
}

struct PrependCase {
    std::string_view name;
    int history_from;  // history: minutes [history_from, history_to)
    int history_to;
    std::vector<int> offered;
    std::vector<int> expected_front;  // the history's first minutes afterwards
    std::size_t expected_size;
};

const PrependCase prepend_cases[] = {
    {"only_older_bars_in_order", 10, 15, {12, 3, 9, 10, 1}, {1, 3, 9, 10}, 8},
    {"empty_history_uses_the_live_bar", 0, 0, {5, -2, -1}, {-2, -1}, 2},
    {"room_for_the_newest_ten", 10, 19'990 + 10, {-3, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}, 20'000},
    {"full_history_takes_nothing", 10, 20'000 + 10, {1, 2}, {10, 11}, 20'000},
};

class PrependHistory : public ::testing::TestWithParam<PrependCase> {};

TEST_P(PrependHistory, MatchesTable) {
    const auto& c = GetParam();
    std::vector<Kline> history;
    for (int i = c.history_from; i < c.history_to; ++i) history.push_back(minute(i));
    ChartSeries series(std::move(history), minute(c.history_to == 0 ? 0 : c.history_to));
    std::vector<Kline> offered;
    for (int i : c.offered) offered.push_back(minute(i, "50", "200"));
    chart_series_prepend_history(series, std::move(offered));

    EXPECT_EQ(series.history().size(), c.expected_size);
    const auto got = minutes_of(series.history());
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), c.expected_front.size()))),
              c.expected_front);
    EXPECT_EQ(*series.history_snapshot(), series.history());
    if (c.expected_size > static_cast<std::size_t>(c.history_to - c.history_from)) {
        EXPECT_EQ(series.price_range()->low, dec("50"));
    }
}

INSTANTIATE_TEST_SUITE_P(Series, PrependHistory, ::testing::ValuesIn(prepend_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrependHistory, FirstOfEqualOpenTimesIsKept) {
    ChartSeries series({minute(10)}, minute(11));
    series.prepend_history({minute(5, "1", "1"), minute(5, "2", "2"), minute(4)});
    ASSERT_EQ(minutes_of(series.history()), (std::vector<int>{4, 5, 10}));
    EXPECT_EQ(series.history()[1].low, dec("1"));
}

TEST(ChartSeries, TakeHistoryLeavesItEmpty) {
    ChartSeries series({minute(0), minute(1)}, minute(2));
    const auto held = series.history_snapshot();
    const auto taken = series.take_history();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(series.history().empty());
    EXPECT_TRUE(series.history_snapshot()->empty());
    EXPECT_EQ(held->size(), 2u);
}

}  // namespace kline_series_test
