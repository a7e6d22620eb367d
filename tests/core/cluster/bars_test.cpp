// tests/core/cluster/bars_test.cpp
#include "core/cluster/bars.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/tape.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::cluster;
using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::TimeFrame;
using quelt_core::exchanges::types::TimeUnit;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::order_book::ClusterRing;
using quelt_core::util::Decimal;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
std::string text(const Decimal& d) { return d.normalize().to_string(); }

// 2023-11-14 22:13:20 UTC, a whole multiple of a day.
constexpr std::int64_t base_seconds = 1'699'920'000;
UtcTime at_ms(std::int64_t ms) { return UtcTime{std::chrono::milliseconds{base_seconds * 1'000 + ms}}; }

struct BarStartCase {
    std::string_view name;
    TimeFrame frame;
    UtcTime time;
    std::optional<UtcTime> start;
};

const BarStartCase bar_start_cases[] = {
    {"five_minutes_last_instant", {TimeUnit::Minute, 5}, at_ms(4 * 60'000 + 59'999), at_ms(0)},
    {"five_minutes_next_period", {TimeUnit::Minute, 5}, at_ms(5 * 60'000), at_ms(5 * 60'000)},
    {"seconds_drop_fraction", {TimeUnit::Second, 1}, at_ms(1'500), at_ms(1'000)},
    {"hours", {TimeUnit::Hour, 4}, at_ms(5 * 3'600'000 + 1), at_ms(4 * 3'600'000)},
    {"days", {TimeUnit::Day, 1}, at_ms(86'399'999), at_ms(0)},
    {"before_1970_rounds_down", {TimeUnit::Minute, 1}, UtcTime{std::chrono::milliseconds{-1}},
     UtcTime{std::chrono::seconds{-60}}},
    {"week_has_no_bars", {TimeUnit::Week, 1}, at_ms(0), std::nullopt},
    {"month_has_no_bars", {TimeUnit::Month, 1}, at_ms(0), std::nullopt},
    {"zero_interval", {TimeUnit::Minute, 0}, at_ms(0), std::nullopt},
    {"start_beyond_range", {TimeUnit::Day, 4'000'000'000u}, UtcTime{std::chrono::seconds{-1}}, std::nullopt},
};

class ClusterBarStart : public ::testing::TestWithParam<BarStartCase> {};

TEST_P(ClusterBarStart, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(cluster_bar_start(c.time, c.frame), c.start);
}

INSTANTIATE_TEST_SUITE_P(Cluster, ClusterBarStart, ::testing::ValuesIn(bar_start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PriceKeyCase {
    std::string_view name;
    std::string_view price;
    std::string_view tick_size;
    std::uint64_t tick_step;
    std::string_view key;
};

const PriceKeyCase price_key_cases[] = {
    {"below_half_rounds_down", "100.024", "0.01", 5, "100"},
    {"half_rounds_away_from_zero", "100.025", "0.01", 5, "100.05"},
    {"negative_half_away_from_zero", "-100.025", "0.01", 5, "-100.05"},
    {"on_grid_unchanged", "42.5", "0.5", 1, "42.5"},
    {"coarse_step", "12345", "1", 1000, "12000"},
    {"step_zero_is_key_zero", "100.024", "0.01", 0, "0"},
    {"tiny_tick_many_places", "0.000012345678", "0.00000001", 1, "0.00001235"},
    {"huge_price", "79228162514264337593543950334", "1", 10, "79228162514264337593543950330"},
    {"quotient_beyond_96_bits", "1000000000000000000000.7", "0.0000000000000000000000000001", 1,
     "1000000000000000000000.7"},
    {"trailing_zeros_of_step_ignored", "-1000000000000000000000.0005", "0.0000000000000000000001",
     10'000'000'000'000'000'000u, "-1000000000000000000000.001"},
};

class ClusterPriceKey : public ::testing::TestWithParam<PriceKeyCase> {};

TEST_P(ClusterPriceKey, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(text(cluster_price_key(dec(c.price), dec(c.tick_size), c.tick_step)), c.key);
}

INSTANTIATE_TEST_SUITE_P(Cluster, ClusterPriceKey, ::testing::ValuesIn(price_key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A trade as a table row: seconds after the base, price, qty, side.
struct T {
    std::int64_t s;
    std::string_view price;
    std::string_view qty;
    bool sell;
};

PublicTrade trade_of(const T& t) { return {at_ms(t.s * 1'000), dec(t.price), dec(t.qty), t.sell}; }

// A bar as "start: price bid/ask/trades, ..." with the start in seconds after the base.
std::string describe(const ClusterBar& bar) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bar.start.time_since_epoch()).count();
    std::string out = std::to_string(seconds - base_seconds) + ":";
    for (const auto& [price, cell] : bar.cells) {
        out += " " + text(price) + " " + text(cell.bid) + "/" + text(cell.ask) + "/" + std::to_string(cell.trades);
    }
    return out;
}

std::vector<std::string> describe(const ClusterBarQueue& bars) {
    std::vector<std::string> out;
    for (const auto& bar : bars) out.push_back(describe(bar));
    return out;
}

std::string summary_of(const ClusterBar& bar) {
    return (bar.poc ? text(*bar.poc) : "-") + " " + text(bar.max_volume) + " " + text(bar.bid_volume) + "/" +
           text(bar.ask_volume) + " " + text(bar.volume) + " " + text(bar.delta) + " " + text(bar.max_bid) + "/" +
           text(bar.max_ask);
}

struct LiveBarsCase {
    std::string_view name;
    std::uint64_t limit;
    bool values_in_quote;
    std::vector<T> trades;
    std::vector<std::string> bars;
};

const std::vector<LiveBarsCase> live_bars_cases = {
    {"same_row_adds_by_side", 10, false,
     {{0, "100", "1", false}, {5, "100", "2", true}, {6, "100.4", "3", false}},
     {"0: 100 2/4/3"}},
    {"late_trade_into_its_own_bar", 10, false,
     {{0, "100", "1", false}, {60, "101", "1", false}, {30, "100", "1", true}},
     {"0: 100 1/1/2", "60: 101 0/1/1"}},
    {"late_trade_whose_bar_is_gone_counts_in_newest", 2, false,
     {{0, "100", "1", false}, {60, "100", "1", false}, {120, "100", "1", false}, {10, "99", "5", true}},
     {"60: 100 0/1/1", "120: 99 5/0/1 100 0/1/1"}},
    {"full_queue_drops_oldest", 2, false,
     {{0, "100", "1", false}, {60, "100", "1", false}, {120, "100", "1", false}},
     {"60: 100 0/1/1", "120: 100 0/1/1"}},
    {"poc_tie_goes_to_the_lower_price", 10, false,
     {{0, "101", "2", false}, {1, "100", "1", true}, {2, "100", "1", false}},
     {"0: 100 1/1/2 101 0/2/1"}},
    {"negative_quantity_lowers_the_maximum", 10, false,
     {{0, "100", "5", true}, {1, "101", "3", true}, {2, "100", "-4", true}},
     {"0: 100 1/0/2 101 3/0/1"}},
    {"quote_volume_is_qty_times_price", 10, true,
     {{0, "100", "2", false}, {1, "101", "1", true}},
     {"0: 100 0/200/1 101 101/0/1"}},
};

class AddTradeToClusterBars : public ::testing::TestWithParam<LiveBarsCase> {};

TEST_P(AddTradeToClusterBars, MatchesTable) {
    const auto& c = GetParam();
    ClusterRingSettings settings;
    settings.time_frame = {TimeUnit::Minute, 1};
    settings.history_bars = c.limit;
    settings.values_in_quote = c.values_in_quote;
    auto ring = quelt_core::order_book::make_cluster_ring({.price_precision = dec("1")}, settings);
    for (const auto& t : c.trades) EXPECT_TRUE(add_trade_to_cluster_bars(ring, trade_of(t)));
    EXPECT_EQ(describe(ring.bars), c.bars);
    // The live path keeps each summary as a full pass over the cells makes it.
    for (const auto& bar : ring.bars) {
        auto full = bar;
        recompute_cluster_bar_summary(full);
        EXPECT_EQ(summary_of(bar), summary_of(full)) << describe(bar);
    }
}

INSTANTIATE_TEST_SUITE_P(Cluster, AddTradeToClusterBars, ::testing::ValuesIn(live_bars_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClusterBarSummary, FollowsTheCellsAndPicksTheLowerPocOnTies) {
    ClusterBar bar;
    recompute_cluster_bar_summary(bar);
    EXPECT_FALSE(bar.poc.has_value());

    bar.cell_at(dec("101")) = {dec("4"), dec("2"), 2};
    bar.cell_at(dec("99")) = {dec("1"), dec("5"), 2};
    bar.cell_at(dec("100")) = {dec("0"), dec("1"), 1};
    recompute_cluster_bar_summary(bar);
    EXPECT_EQ(text(*bar.poc), "99");
    EXPECT_EQ(text(bar.max_volume), "6");
    EXPECT_EQ(text(bar.bid_volume), "5");
    EXPECT_EQ(text(bar.ask_volume), "8");
    EXPECT_EQ(text(bar.volume), "13");
    EXPECT_EQ(text(bar.delta), "3");
    EXPECT_EQ(text(bar.max_bid), "4");
    EXPECT_EQ(text(bar.max_ask), "5");

    // Cells whose totals are all zero have no point of control.
    ClusterBar empty_cells;
    empty_cells.cell_at(dec("100"));
    recompute_cluster_bar_summary(empty_cells);
    EXPECT_FALSE(empty_cells.poc.has_value());
}

TEST(BuildClusterBars, MergesCellsAndTradesByTime) {
    const ClusterBarSettings settings{{TimeUnit::Minute, 1}, dec("1"), 1, true};
    const std::vector<ServerCell> cells = {
        {at_ms(60'000), dec("10"), dec("1"), dec("2"), 4'000'000'000u},
        {at_ms(60'000), dec("10"), dec("0"), dec("0"), 1'000'000'000u},
        {at_ms(180'000), dec("11"), dec("3"), dec("0"), 1},
    };
    const std::vector<PublicTrade> trades = {trade_of({0, "10", "1", false}), trade_of({60, "10", "1", true})};

    // Limit 2: the bar at 0 opens first and is dropped when 180 opens; had
    // the cells gone first, the trade at 0 would have counted late in bar 60.
    auto built = build_cluster_bars(settings, cells, trades, 2);
    EXPECT_TRUE(built.landed);
    EXPECT_EQ(describe(built.bars), (std::vector<std::string>{"60: 10 20/20/4294967295", "180: 11 33/0/1"}));
    EXPECT_EQ(text(*built.bars[0].poc), "10");

    // Limit 0 counts as 1; nothing placeable means nothing landed.
    EXPECT_EQ(build_cluster_bars(settings, cells, trades, 0).bars.size(), 1u);
    const ClusterBarSettings weekly{{TimeUnit::Week, 1}, dec("1"), 1, false};
    auto none = build_cluster_bars(weekly, cells, trades, 10);
    EXPECT_FALSE(none.landed);
    EXPECT_TRUE(none.bars.empty());
}

TEST(ClusterRingSettingsUpdate, ClampsRebuildsAndTrims) {
    ClusterRingSettings settings;
    settings.time_frame = {TimeUnit::Minute, 1};
    settings.history_bars = 500;
    settings.imbalance_threshold = dec("3");
    auto ring = quelt_core::order_book::make_cluster_ring({.price_precision = dec("1")}, settings);
    // Out of time order: a rebuild sorts the tape.
    for (std::int64_t m : {3, 0, 1, 2}) {
        quelt_core::order_book::push_trade_into_tape(ring, trade_of({m * 60, "100", "1", false}));
    }
    ASSERT_EQ(ring.bars.size(), 1u);  // the late trades counted in minute 3's bar
    ring.capture.emplace();

    settings.tick_step = 0;  // becomes 1: no change, no rebuild
    settings.imbalance_threshold = dec("0");  // ignored
    ring.view_stale = false;
    const auto generation = ring.generation;
    update_cluster_ring_settings(ring, settings);
    EXPECT_EQ(ring.tick_step, 1u);
    EXPECT_EQ(text(ring.imbalance_threshold), "3");
    EXPECT_EQ(ring.generation, generation);
    EXPECT_FALSE(ring.view_stale);

    settings.time_frame = {TimeUnit::Minute, 2};
    update_cluster_ring_settings(ring, settings);
    EXPECT_EQ(ring.generation, generation + 1);
    EXPECT_FALSE(ring.capture.has_value());
    EXPECT_TRUE(ring.view_stale);
    EXPECT_TRUE(ring.bars_ready);
    EXPECT_EQ(describe(ring.bars), (std::vector<std::string>{"0: 100 0/2/2", "120: 100 0/2/2"}));
    EXPECT_EQ(ring.tape[0].time, at_ms(0));
    EXPECT_EQ(ring.tape[3].time, at_ms(180'000));

    settings.history_bars = 0;  // keeps one bar
    ring.view_stale = false;
    update_cluster_ring_settings(ring, settings);
    EXPECT_EQ(ring.bars.size(), 1u);
    EXPECT_EQ(ring.bars.limit(), 1u);
    EXPECT_TRUE(ring.view_stale);

    settings.tick_step = 5'000'000'000;
    update_cluster_ring_settings(ring, settings);
    EXPECT_EQ(ring.tick_step, 1'000'000'000u);
}

}  // namespace
