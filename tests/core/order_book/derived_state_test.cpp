// tests/core/order_book/derived_state_test.cpp
#include "core/order_book/derived_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/alerts.h"
#include "core/order_book/sequence.h"
#include "core/sound/sounds_settings.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::storage::config::SoundsConfig;
using quelt_core::util::Decimal;
using quelt_test::dec;
using quelt_test::level;
using quelt_test::new_book;
using quelt_test::text;

// The sounds settings are process-wide: every test leaves the defaults behind.
class DerivedState : public ::testing::Test {
protected:
    void TearDown() override { quelt_core::sound::set_sounds_config(SoundsConfig{}); }
};

void set_quotes(LiveOrderBook& book, std::string_view bid, std::string_view ask) {
    book.best_bid = dec(bid);
    book.best_ask = dec(ask);
}

// ---- Spread jumps -------------------------------------------------------------

struct Quote {
    std::string_view bid, ask;
};
struct Jump {
    std::string_view from, to;
};

struct SpreadCase {
    std::string_view name;
    std::vector<Quote> quotes;  // one refresh each
    bool master = true;
    bool entry = true;
    std::string_view percent = "50";
    std::vector<Jump> jumps;
    std::string_view previous;  // empty: absent
};

const std::vector<SpreadCase> spread_cases = {
    {"widening_by_half", {{"100", "102"}, {"100", "103"}}, true, true, "50", {{"2", "3"}}, "3"},
    {"widening_below_percent", {{"100", "102"}, {"100", "102.9"}}, true, true, "50", {}, "2.9"},
    {"narrowing_by_half", {{"100", "103"}, {"100", "101.5"}}, true, true, "50", {{"3", "1.5"}}, "1.5"},
    {"master_off_still_follows", {{"100", "102"}, {"100", "103"}}, false, true, "50", {}, "3"},
    {"entry_off_still_follows", {{"100", "102"}, {"100", "103"}}, true, false, "50", {}, "3"},
    {"zero_percent_is_off", {{"100", "102"}, {"100", "110"}}, true, true, "0", {}, "10"},
    {"crossed_clears_then_nothing", {{"100", "102"}, {"103", "102"}, {"100", "103"}}, true, true, "50", {}, "3"},
    {"touching_clears", {{"100", "102"}, {"100", "100"}}, true, true, "50", {}, ""},
    {"first_spread_raises_nothing", {{"100", "101"}}, true, true, "50", {}, "1"},
    {"each_step_against_the_last", {{"100", "102"}, {"100", "103"}, {"100", "104"}, {"100", "106"}},
     true, true, "50", {{"2", "3"}, {"4", "6"}}, "6"},
};

class SpreadJump : public DerivedState, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadJump, RaisesAndFollows) {
    const auto& c = GetParam();
    SoundsConfig sounds;
    sounds.enabled = c.master;
    sounds.spread_jump_alert.enabled = c.entry;
    sounds.spread_jump_percent = dec(c.percent);
    quelt_core::sound::set_sounds_config(sounds);

    LiveOrderBook book = new_book();
    for (const Quote& q : c.quotes) {
        set_quotes(book, q.bid, q.ask);
        refresh_order_book_derived_state(book, UtcTime{});
    }
    std::vector<BookAlertEvent> expected;
    for (const Jump& j : c.jumps) expected.push_back({BookAlertEvent::SpreadJump{dec(j.from), dec(j.to)}});
    EXPECT_EQ(std::vector<BookAlertEvent>(book.alert_queue.begin(), book.alert_queue.end()), expected);
    if (c.previous.empty()) {
        EXPECT_FALSE(book.previous_spread.has_value());
    } else {
        ASSERT_TRUE(book.previous_spread.has_value());
        EXPECT_EQ(text(*book.previous_spread), c.previous);
    }
    EXPECT_TRUE(book.changed);
}

INSTANTIATE_TEST_SUITE_P(Derived, SpreadJump, ::testing::ValuesIn(spread_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Large-volume levels through the sequencing path ---------------------------

struct VolumeStep {
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
    std::vector<bool> events;  // LargeVolumeLevel::second of each event, in order
    bool snapshot = false;
    bool reset_first = false;
};

struct VolumeCase {
    std::string_view name;
    std::string_view tick;
    std::string_view first;  // "0" is off
    std::string_view second;
    std::string_view distance;
    CurrencyType values_in;
    std::vector<VolumeStep> steps;
    bool alerts_on = true;
};

VolumeStep snap(std::vector<BookLevel> bids, std::vector<BookLevel> asks, std::vector<bool> events) {
    return {std::move(bids), std::move(asks), std::move(events), true};
}
VolumeStep upd(std::vector<BookLevel> bids, std::vector<BookLevel> asks, std::vector<bool> events) {
    return {std::move(bids), std::move(asks), std::move(events)};
}

const std::vector<VolumeCase> volume_cases() {
    const auto base = CurrencyType::Base;
    return {
        {"counts_once_until_it_falls_back", "1", "100", "0", "0", base,
         {snap({level("99", "1")}, {level("101", "1")}, {}),
          upd({level("98", "150")}, {}, {false}),
          upd({level("98", "150")}, {level("102", "3")}, {}),
          upd({level("98", "50")}, {}, {}),
          upd({level("98", "150")}, {}, {false}),
          upd({level("98", "0")}, {}, {}),
          upd({level("98", "100")}, {}, {false})}},
        {"three_in_one_update", "1", "100", "0", "0", base,
         {snap({level("99", "1")}, {level("101", "1")}, {}),
          upd({level("98", "150"), level("97", "150")}, {level("102", "150")}, {false, false, false})}},
        {"first_threshold_before_second", "1", "100", "200", "0", base,
         {snap({level("99", "1"), level("98", "250")}, {level("101", "150")}, {false, false, true}),
          upd({level("98", "150")}, {}, {}),
          upd({level("98", "250")}, {}, {true})}},
        {"distance_one_percent_of_mid_100", "0.5", "100", "0", "1", base,
         {snap({level("99", "150"), level("98.5", "150")}, {level("101", "150"), level("101.5", "150")},
               {false, false})}},
        {"leaving_the_range_counts_again", "1", "100", "0", "1", base,
         {snap({level("99", "150"), level("90", "1")}, {level("101", "1"), level("110", "1")}, {false}),
          upd({}, {level("101", "0")}, {}),
          upd({}, {level("101", "1")}, {false})}},
        {"quote_values", "1", "100", "0", "0", CurrencyType::Quote,
         {snap({level("60", "2"), level("59", "1")}, {level("61", "1")}, {false})}},
        {"lots_count_quantity", "1", "100", "0", "0", CurrencyType::Lots,
         {snap({level("60", "2")}, {level("61", "1")}, {})}},
        {"reset_reports_again", "1", "100", "0", "0", base,
         {snap({level("98", "150")}, {level("101", "1")}, {false}),
          snap({level("98", "150")}, {level("101", "1")}, {}),
          {{level("98", "150")}, {level("101", "1")}, {false}, true, true}}},
        {"alert_switch_off", "1", "100", "100", "0", base,
         {snap({level("98", "150")}, {level("101", "1")}, {})}, false},
        {"zero_threshold_off", "1", "0", "0", "0", base,
         {snap({level("98", "150")}, {level("101", "1")}, {})}},
    };
}

class LargeVolume : public DerivedState, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(LargeVolume, EventsPerStep) {
    const auto& c = GetParam();
    LiveOrderBook book = new_book(c.tick);
    auto& display = book.settings.display;
    display.large_volume_1 = dec(c.first);
    display.large_volume_2 = dec(c.second);
    display.large_volume_1_alert = c.alerts_on;
    display.large_volume_2_alert = c.alerts_on;
    display.large_volume_alert_max_distance = dec(c.distance);
    book.settings.values_in = c.values_in;

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const VolumeStep& step = c.steps[i];
        if (step.reset_first) reset_order_book(book);
        OrderBookUpdate update{update_sequence::Unsequenced{}, step.bids, step.asks, step.snapshot};
        ASSERT_TRUE(apply_order_book_update(book, update).has_value()) << "step " << i;
        std::vector<bool> got;
        for (const auto& e : book.alert_queue) {
            if (const auto* large = std::get_if<BookAlertEvent::LargeVolumeLevel>(&e.kind)) got.push_back(large->second);
        }
        EXPECT_EQ(got, step.events) << "step " << i;
        book.alert_queue.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Derived, LargeVolume, ::testing::ValuesIn(volume_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DerivedState, ThresholdsOffKeepTheSeenSets) {
    LiveOrderBook book = new_book();
    book.settings.display.large_volume_1 = dec("100");
    book.settings.display.large_volume_1_alert = true;
    ASSERT_TRUE(apply_order_book_snapshot(book, {update_sequence::Unsequenced{}, {level("98", "150")},
                                                 {level("101", "1")}, true}));
    ASSERT_EQ(book.large_volume_seen.first_bids, std::vector<PriceTicks>{98});

    book.settings.display.large_volume_1_alert = false;
    ASSERT_TRUE(apply_order_book_update(book, {update_sequence::Unsequenced{}, {level("99", "1"), level("98", "0")},
                                               {}, false}));
    EXPECT_EQ(book.large_volume_seen.first_bids, std::vector<PriceTicks>{98});

    // Back on: the level that left while nobody looked was never seen to leave.
    book.settings.display.large_volume_1_alert = true;
    book.alert_queue.clear();
    ASSERT_TRUE(apply_order_book_update(book, {update_sequence::Unsequenced{}, {level("98", "150")}, {}, false}));
    EXPECT_TRUE(book.alert_queue.empty());
}

// ---- The followed large levels against the whole-side walk ---------------------

// The large-volume step as the whole walk does it, with seen sets of its own
// kept as decimals, so that they do not depend on the book's grid.
struct WalkedLargeVolume {
    std::array<std::array<std::set<Decimal>, 2>, 2> seen;  // [threshold][bids, asks]

    static std::vector<PriceTicks> to_ticks(const std::set<Decimal>& prices, const BookSide& side,
                                            const PriceGrid& grid) {
        std::vector<PriceTicks> ticks;
        for (const Decimal& price : prices) ticks.push_back(*grid.to_ticks(price));
        std::sort(ticks.begin(), ticks.end(), [&](PriceTicks a, PriceTicks b) { return side.before(a, b); });
        return ticks;
    }

    std::vector<bool> step(const LiveOrderBook& book) {
        const auto& display = book.settings.display;
        const std::array<bool, 2> on = {!display.large_volume_1.is_zero() && display.large_volume_1_alert,
                                        !display.large_volume_2.is_zero() && display.large_volume_2_alert};
        const std::array<Decimal, 2> thresholds = {display.large_volume_1, display.large_volume_2};
        if (!on[0] && !on[1]) return {};
        std::optional<PriceRange> range;
        const auto mid = (book.best_bid + book.best_ask).checked_div(Decimal{2});
        const Decimal& d = display.large_volume_alert_max_distance;
        if (mid && d > Decimal{} && *mid > Decimal{}) {
            const Decimal half = *(*mid * d).checked_div(Decimal{100});
            range = PriceRange{*mid - half, *mid + half};
        }
        const bool in_quote = book.settings.values_in == CurrencyType::Quote;
        std::deque<BookAlertEvent> queue;
        for (std::size_t k = 0; k < 2; ++k) {
            if (!on[k]) continue;
            std::size_t n = 0;
            for (std::size_t s = 0; s < 2; ++s) {
                const BookSide& side = s == 0 ? book.bids : book.asks;
                auto ticks = to_ticks(seen[k][s], side, book.price_grid);
                n += count_new_large_levels(range, in_quote, side, book.price_grid, ticks, thresholds[k]);
                seen[k][s].clear();
                for (const PriceTicks t : ticks) seen[k][s].insert(book.price_grid.to_price(t));
            }
            for (std::size_t i = 0; i < n; ++i) push_alert_event(queue, {BookAlertEvent::LargeVolumeLevel{k == 1}});
        }
        std::vector<bool> events;
        for (const auto& e : queue) events.push_back(std::get<BookAlertEvent::LargeVolumeLevel>(e.kind).second);
        return events;
    }
};

// Seen ticks are on the grid the seen sets name, which lags the book's
// while the alerts are off.
std::set<Decimal> prices_of(const std::vector<PriceTicks>& ticks, const LiveOrderBook& book) {
    const PriceGrid grid{book.large_volume_seen.places, 1};
    std::set<Decimal> prices;
    for (const PriceTicks t : ticks) prices.insert(grid.to_price(t));
    return prices;
}

struct RandomBook {
    std::mt19937_64 rng;

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    Decimal price(std::int64_t centre, int spread) {
        const auto offset = static_cast<std::int64_t>(pick(static_cast<std::size_t>(2 * spread + 1))) - spread;
        // Now and then a finer price moves the whole book to a finer grid.
        const std::uint32_t places = chance(1) ? 2 : 0;
        const std::int64_t fraction = places ? static_cast<std::int64_t>(pick(100)) : 0;
        return *Decimal::from_scaled((centre + offset) * (places ? 100 : 1) + fraction, places);
    }
    Decimal qty() {
        static constexpr std::string_view quantities[] = {"0", "0", "0", "1", "2", "40", "99.9", "100", "120",
                                                          "150", "199", "200", "250", "1000"};
        return *Decimal::parse(quantities[pick(std::size(quantities))]);
    }
    OrderBookUpdate update(const LiveOrderBook& book, bool snapshot) {
        OrderBookUpdate u{update_sequence::Unsequenced{}, {}, {}, snapshot};
        const std::size_t n = snapshot ? 20 + pick(60) : 1 + pick(25);
        for (std::size_t i = 0; i < n; ++i) {
            const bool bid = chance(50);
            // Mostly on its own side of the book, sometimes through it.
            const std::int64_t centre = bid ? 995 : 1005;
            auto& levels = bid ? u.bids : u.asks;
            levels.push_back({price(centre, chance(10) ? 40 : 15), snapshot ? qty() + Decimal{1} : qty()});
        }
        if (snapshot) {
            u.bids.push_back({Decimal{985}, Decimal{1}});
            u.asks.push_back({Decimal{1015}, Decimal{1}});
        }
        (void)book;
        return u;
    }
    void settings(OrderBookConfig& config) {
        static constexpr std::string_view thresholds[] = {"0", "100", "150", "200", "1000", "150000"};
        static constexpr std::string_view distances[] = {"0", "0.5", "1", "2", "100"};
        auto& display = config.display;
        display.large_volume_1 = *Decimal::parse(thresholds[pick(std::size(thresholds))]);
        display.large_volume_2 = *Decimal::parse(thresholds[pick(std::size(thresholds))]);
        display.large_volume_1_alert = chance(75);
        display.large_volume_2_alert = chance(75);
        display.large_volume_alert_max_distance = *Decimal::parse(distances[pick(std::size(distances))]);
        config.values_in = chance(30) ? CurrencyType::Quote : (chance(50) ? CurrencyType::Base : CurrencyType::Lots);
    }
};

TEST_F(DerivedState, FollowedLargeLevelsMatchTheWholeWalk) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomBook random{std::mt19937_64(seed)};
        LiveOrderBook book = new_book("1", 100);
        random.settings(book.settings);
        WalkedLargeVolume walked;
        bool compared_events = false;

        for (int step = 0; step < 1500; ++step) {
            if (random.chance(2)) random.settings(book.settings);
            if (random.chance(1)) {
                reset_order_book(book);
                walked.seen = {};
            }
            const bool snapshot = book.bids.empty() || book.asks.empty() || random.chance(3);
            book.alert_queue.clear();
            if (!apply_order_book_update(book, random.update(book, snapshot))) continue;  // nothing derived

            std::vector<bool> got;
            for (const auto& e : book.alert_queue) {
                if (const auto* large = std::get_if<BookAlertEvent::LargeVolumeLevel>(&e.kind)) {
                    got.push_back(large->second);
                }
            }
            const std::vector<bool> expected = walked.step(book);
            ASSERT_EQ(got, expected) << "step " << step;
            const LargeVolumeSeen& seen = book.large_volume_seen;
            ASSERT_EQ(prices_of(seen.first_bids, book), walked.seen[0][0]) << "step " << step;
            ASSERT_EQ(prices_of(seen.first_asks, book), walked.seen[0][1]) << "step " << step;
            ASSERT_EQ(prices_of(seen.second_bids, book), walked.seen[1][0]) << "step " << step;
            ASSERT_EQ(prices_of(seen.second_asks, book), walked.seen[1][1]) << "step " << step;
            compared_events = compared_events || !expected.empty();
        }
        EXPECT_TRUE(compared_events);
    }
}

// ---- Trailing stops -------------------------------------------------------------

struct TrailingCase {
    std::string_view name;
    Side side;
    std::string_view extreme;
    std::string_view bid, ask;
    std::string_view moved_to;
};

constexpr TrailingCase trailing_cases[] = {
    {"unset_takes_the_middle", Side::Sell, "0", "99", "101", "100"},
    {"sell_follows_a_higher_middle", Side::Sell, "90", "99", "101", "100"},
    {"sell_keeps_a_higher_extreme", Side::Sell, "110", "99", "101", "110"},
    {"buy_follows_a_lower_middle", Side::Buy, "110", "99", "101", "100"},
    {"buy_keeps_a_lower_extreme", Side::Buy, "90", "99", "101", "90"},
    {"no_prices_yet_unset_stays", Side::Buy, "0", "0", "0", "0"},
    {"no_prices_yet_buy_stays", Side::Buy, "110", "0", "0", "110"},
};

class TrailingExtreme : public DerivedState, public ::testing::WithParamInterface<TrailingCase> {};

TEST_P(TrailingExtreme, MovesOutwardWithTheMiddle) {
    const auto& c = GetParam();
    LiveOrderBook book = new_book();
    book.trailing_stops["7"] = TrailingStopTrack{dec("1"), dec(c.extreme), c.side};
    set_quotes(book, c.bid, c.ask);
    refresh_order_book_derived_state(book, UtcTime{});
    EXPECT_EQ(text(book.trailing_stops["7"].extreme_price), c.moved_to);
}

INSTANTIATE_TEST_SUITE_P(Derived, TrailingExtreme, ::testing::ValuesIn(trailing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DerivedState, PrunesOnlyExpiredPendingEntries) {
    LiveOrderBook book = new_book();
    const UtcTime now = UtcTime{} + std::chrono::hours(24 * 365);
    PendingOrder stale;
    stale.order.order_id = "stale";
    stale.added_at = now - std::chrono::seconds(3);
    PendingOrder fresh;
    fresh.order.order_id = "fresh";
    fresh.added_at = now - std::chrono::seconds(1);
    book.pending_orders = {stale, fresh};
    refresh_order_book_derived_state(book, now);
    ASSERT_EQ(book.pending_orders.size(), 1u);
    EXPECT_EQ(book.pending_orders.front().order.order_id, "fresh");
    EXPECT_TRUE(book.changed);
}

// ---- Auto-centring ----------------------------------------------------------------

struct CentreCase {
    std::string_view name;
    std::string_view grouped_bid, grouped_ask;
    std::string_view centre;  // empty: absent
    std::string_view expected;
    bool auto_centre = true;
    std::uint64_t visible = 40;
};

// 100 rows, 40 visible, threshold 5, step 1: from centre 1000 the visible
// rows run from 980 to 1019.
constexpr CentreCase centre_cases[] = {
    {"inside_stays", "1002", "1004", "1000", "1000"},
    {"near_top_moves", "1014", "1016", "1000", "1015"},
    {"threshold_from_top_moves", "1013", "1015", "1000", "1014"},
    {"one_past_threshold_from_top_stays", "1012", "1014", "1000", "1000"},
    {"near_bottom_moves", "983", "985", "1000", "984"},
    {"threshold_from_bottom_moves", "984", "986", "1000", "985"},
    {"one_past_threshold_from_bottom_stays", "985", "987", "1000", "1000"},
    {"below_the_visible_rows_moves", "969", "971", "1000", "970"},
    {"above_the_visible_rows_moves", "1039", "1041", "1000", "1040"},
    {"half_tick_middle_kept_exact", "1014", "1015", "1000", "1014.5"},
    {"absent_centre_takes_the_middle", "1002", "1004", "", "1003"},
    {"switched_off_stays", "1014", "1016", "1000", "1000", false},
    {"no_visible_rows_stays", "1014", "1016", "1000", "1000", true, 0},
    {"more_visible_than_rows_stays", "1014", "1016", "1000", "1000", true, 101},
};

class AutoCentre : public DerivedState, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(AutoCentre, MovesNearTheEdges) {
    const auto& c = GetParam();
    LiveOrderBook book = new_book("1", 100);
    book.settings.auto_center_threshold = 5;
    book.row_count = 100;
    book.visible_row_count = c.visible;
    book.auto_centre = c.auto_centre;
    book.grouped_best_bid = dec(c.grouped_bid);
    book.grouped_best_ask = dec(c.grouped_ask);
    if (!c.centre.empty()) book.centre_price = dec(c.centre);
    auto_centre_ladder(book);
    ASSERT_TRUE(book.centre_price.has_value());
    EXPECT_EQ(text(*book.centre_price), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Derived, AutoCentre, ::testing::ValuesIn(centre_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DerivedState, SnapshotCentresAndOutdatedUpdateDerivesNothing) {
    LiveOrderBook book = new_book("1", 100);
    ASSERT_TRUE(apply_order_book_snapshot(book, {update_sequence::Single{10}, {level("99", "1")},
                                                 {level("101", "1")}, true}));
    ASSERT_TRUE(book.centre_price.has_value());
    EXPECT_EQ(text(*book.centre_price), "100");
    ASSERT_TRUE(book.previous_spread.has_value());

    book.changed = false;
    book.previous_spread.reset();
    ASSERT_TRUE(apply_order_book_update(book, {update_sequence::Single{9}, {level("99", "5")}, {}, false}));
    EXPECT_FALSE(book.changed);
    EXPECT_FALSE(book.previous_spread.has_value());
}

}  // namespace
