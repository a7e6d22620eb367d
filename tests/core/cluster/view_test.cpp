// tests/core/cluster/view_test.cpp
#include "core/cluster/view.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/cluster/bars.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/tape.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::cluster;
using quelt_core::exchanges::types::TimeUnit;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::order_book::LiveOrderBook;
using quelt_core::util::Decimal;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
std::string text(const Decimal& d) { return d.normalize().to_string(); }

// A book whose ring holds hand-made bars: tick 0.01 × 5 gives rows 0.05 apart.
struct ViewBook {
    LiveOrderBook book;

    explicit ViewBook(std::string_view threshold = "3", std::string_view min_volume = "5",
                      std::uint64_t stacked_min_length = 3) {
        ClusterRingSettings settings;
        settings.time_frame = {TimeUnit::Minute, 1};
        settings.tick_step = 5;
        settings.history_bars = 10;
        settings.imbalance_threshold = dec(threshold);
        settings.imbalance_min_volume = dec(min_volume);
        settings.stacked_min_length = stacked_min_length;
        book.cluster_ring =
            quelt_core::order_book::make_cluster_ring({.symbol = "BTCUSDT", .price_precision = dec("0.01")}, settings);
    }

    // Cells as (price, bid, ask).
    ClusterBar& add_bar(std::vector<std::array<std::string_view, 3>> cells) {
        auto& bars = book.cluster_ring->bars;
        auto& bar = bars.append(UtcTime{std::chrono::minutes{static_cast<std::int64_t>(bars.size())}});
        for (const auto& [price, bid, ask] : cells) bar.cell_at(dec(price)) = {dec(bid), dec(ask), 1};
        recompute_cluster_bar_summary(bar);
        book.cluster_ring->view_stale = true;
        return bar;
    }

    ClusterView view() {
        auto built = build_cluster_view(book);
        EXPECT_TRUE(built.has_value());
        return built.value_or(ClusterView{});
    }
};

// A column's cells top down as "price:flags", flags B (buy) and S (sell).
std::vector<std::string> flags_of(const ClusterColumn& column) {
    std::vector<std::string> out;
    for (const auto& c : column.cells) {
        out.push_back(text(c.price) + ":" + (c.buy_imbalance ? "B" : "") + (c.sell_imbalance ? "S" : ""));
    }
    return out;
}

struct ImbalanceCase {
    std::string_view name;
    std::vector<std::array<std::string_view, 3>> cells;
    std::vector<std::string> flags;
};

const std::vector<ImbalanceCase> imbalance_cases = {
    {"buy_against_bid_below", {{"100.00", "0", "30"}, {"99.95", "10", "0"}}, {"100:B", "99.95:"}},
    {"buy_missing_neighbour", {{"100.00", "0", "30"}}, {"100:"}},
    {"buy_neighbour_not_one_row_away", {{"100.00", "0", "30"}, {"99.90", "10", "0"}}, {"100:", "99.9:"}},
    {"buy_neighbour_zero_bid", {{"100.00", "0", "30"}, {"99.95", "0", "1"}}, {"100:", "99.95:"}},
    {"buy_below_min_volume", {{"100.00", "0", "4"}, {"99.95", "1", "0"}}, {"100:", "99.95:"}},
    {"buy_below_threshold", {{"100.00", "0", "29"}, {"99.95", "10", "0"}}, {"100:", "99.95:"}},
    {"sell_against_ask_above", {{"100.05", "0", "2"}, {"100.00", "6", "0"}}, {"100.05:", "100:S"}},
    {"both_on_one_cell", {{"100.05", "0", "2"}, {"100.00", "6", "30"}, {"99.95", "10", "0"}},
     {"100.05:", "100:BS", "99.95:"}},
};

class ClusterViewImbalance : public ::testing::TestWithParam<ImbalanceCase> {};

TEST_P(ClusterViewImbalance, MatchesTable) {
    ViewBook b;
    b.add_bar(GetParam().cells);
    const auto view = b.view();
    ASSERT_EQ(view.columns.size(), 1u);
    EXPECT_EQ(flags_of(view.columns[0]), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Cluster, ClusterViewImbalance, ::testing::ValuesIn(imbalance_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> zones_of(const ClusterColumn& column) {
    std::vector<std::string> out;
    for (const auto& z : column.stacked) {
        out.push_back(std::string(z.is_buy ? "buy " : "sell ") + text(z.high) + ".." + text(z.low) + " x" +
                      std::to_string(z.length));
    }
    return out;
}

TEST(ClusterViewStacked, RunsOfAtLeastTheMinimumLengthBecomeZones) {
    // Threshold 1, minimum 1: a 1/9 row over a row with bids is a buy
    // imbalance, a 9/1 row under a row with asks a sell imbalance; the empty
    // row breaks both.
    const std::vector<std::array<std::string_view, 3>> cells = {
        {"100.20", "1", "9"}, {"100.15", "1", "9"}, {"100.10", "1", "9"}, {"100.05", "1", "9"},
        {"100.00", "1", "9"}, {"99.95", "0", "0"},  {"99.90", "9", "1"},  {"99.85", "9", "1"},
        {"99.80", "9", "1"},  {"99.75", "9", "1"},
    };
    for (const std::uint64_t min_length : {3u, 0u}) {
        ViewBook b("1", "1", min_length);
        b.add_bar(cells);
        const auto view = b.view();
        ASSERT_EQ(view.columns.size(), 1u);
        EXPECT_EQ(flags_of(view.columns[0]),
                  (std::vector<std::string>{"100.2:B", "100.15:B", "100.1:B", "100.05:B", "100:", "99.95:",
                                            "99.9:", "99.85:S", "99.8:S", "99.75:S"}));
        const std::vector<std::string> zones =
            min_length == 0 ? std::vector<std::string>{}
                            : std::vector<std::string>{"sell 99.85..99.75 x3", "buy 100.2..100.05 x4"};
        EXPECT_EQ(zones_of(view.columns[0]), zones);
    }

    // Two flagged rows are too short a run.
    ViewBook b("1", "1", 3);
    b.add_bar({{"100.05", "1", "9"}, {"100.00", "1", "9"}, {"99.95", "1", "9"}});
    const auto view = b.view();
    EXPECT_EQ(flags_of(view.columns[0]), (std::vector<std::string>{"100.05:B", "100:B", "99.95:"}));
    EXPECT_TRUE(view.columns[0].stacked.empty());
}

TEST(ClusterViewDelta, AccumulatesAcrossColumnsWithItsExtremes) {
    ViewBook b;
    b.add_bar({{"100.00", "0", "5"}});
    b.add_bar({{"100.00", "12", "0"}});
    b.add_bar({{"100.00", "1", "5"}});
    const auto view = b.view();
    ASSERT_EQ(view.columns.size(), 3u);
    EXPECT_EQ(text(view.columns[0].cumulative_delta), "5");
    EXPECT_EQ(text(view.columns[1].cumulative_delta), "-7");
    EXPECT_EQ(text(view.columns[2].cumulative_delta), "-3");
    EXPECT_EQ(text(view.max_cumulative_delta), "5");
    EXPECT_EQ(text(view.min_cumulative_delta), "-7");
    EXPECT_EQ(text(*view.columns[2].poc), "100");
    EXPECT_EQ(view.columns[2].start, UtcTime{std::chrono::minutes{2}});
    EXPECT_EQ(view.symbol_info.symbol, "BTCUSDT");
    EXPECT_EQ(view.tick_step, 5u);

    // Nothing changed since: no new view.
    EXPECT_FALSE(build_cluster_view(b.book).has_value());
    // Without a ring there is never a view.
    LiveOrderBook no_ring;
    EXPECT_FALSE(build_cluster_view(no_ring).has_value());
}

TEST(ClusterViewDelta, ExtremesStayAtZeroWhenOneSided) {
    ViewBook b;
    b.add_bar({{"100.00", "3", "0"}});
    const auto view = b.view();
    EXPECT_EQ(text(view.max_cumulative_delta), "0");
    EXPECT_EQ(text(view.min_cumulative_delta), "-3");
}

}  // namespace
