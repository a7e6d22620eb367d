// tests/core/order_book/order_tracking_test.cpp
#include "core/order_book/order_tracking.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/book_test_support.h"
#include "core/order_book/live_book_registry.h"
#include "core/order_book/live_order_book.h"
#include "core/util/clock.h"
#include "core/util/data_changed.h"

namespace {

using namespace std::chrono_literals;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::OrderType;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::TrailOffset;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::order_book::ConditionalKind;
using quelt_core::order_book::LiveBookEntry;
using quelt_core::order_book::LiveBookRegistry;
using quelt_core::order_book::LiveOrderBook;
using quelt_core::order_book::OrderRequest;
using quelt_core::order_book::PendingOrder;
using quelt_core::order_book::SettledOrder;
using quelt_core::order_book::SymbolCancelRequests;
using quelt_core::order_book::TrailingStopTrack;
using quelt_core::util::Decimal;
using quelt_test::dec;
namespace ob = quelt_core::order_book;
namespace trail_offset = quelt_core::exchanges::types::trail_offset;

using Ids = std::vector<std::string>;
using OptText = std::optional<std::string>;

const quelt_core::util::SystemTime start_time{std::chrono::seconds{1'800'000'000}};
const UtcTime now{std::chrono::seconds{1'800'000'000}};

OrderRequest request(std::string client_id, OrderType type = OrderType::StopMarket, std::string qty = "1") {
    OrderRequest r;
    r.client_id = std::move(client_id);
    r.pair = {"BTC", "USDT"};
    r.qty = dec(qty);
    r.order_type = type;
    return r;
}

AccountOrder order(std::string id, OptText client_id = std::nullopt) {
    AccountOrder o;
    o.order_id = std::move(id);
    o.client_id = std::move(client_id);
    o.symbol = "BTCUSDT";
    return o;
}

PendingOrder pending(std::string key, OptText client_id = std::nullopt, std::chrono::seconds age = 0s,
                     bool cancel = false) {
    PendingOrder p;
    p.order = order(std::move(key), std::move(client_id));
    p.added_at = now - age;
    p.cancel = cancel;
    return p;
}

Ids keys_of(const std::vector<PendingOrder>& pending) {
    Ids out;
    for (const auto& p : pending) out.push_back(p.order.order_id);
    return out;
}

// Books of several panes and accounts; each entry is kept so the test can
// look into its book and change flag after an operation.
class TrackingRegistry : public ::testing::Test {
protected:
    void SetUp() override { (void)quelt_core::util::data_changed_signal().take(); }

    std::size_t add(std::string symbol, OptText account_key, bool live = true) {
        LiveBookEntry entry;
        entry.symbol = std::move(symbol);
        entry.account_key = std::move(account_key);
        entry.book->lock().install(quelt_test::new_book(), live ? ob::SlotState::Live : ob::SlotState::Held);
        entries_.push_back(entry);
        registry_.add(std::move(entry));
        return entries_.size() - 1;
    }

    void with_book(std::size_t i, const std::function<void(LiveOrderBook&)>& f) {
        auto guard = entries_[i].book->lock();
        ASSERT_NE(guard.book(), nullptr);
        f(*guard.book());
    }

    LiveOrderBook copy_of(std::size_t i) { return *entries_[i].book->lock().book(); }

    bool flagged(std::size_t i) const { return entries_[i].changed->load(); }

    LiveBookRegistry registry_;
    std::vector<LiveBookEntry> entries_;
    quelt_core::util::ManualClock clock_{{}, start_time};
};

// --- filing orders --------------------------------------------------------

TEST_F(TrackingRegistry, FilingTouchesOnlyLiveBooksOfTheSymbolAndAccount) {
    const auto mine = add("BTCUSDT", "key-a");
    const auto twin = add("BTCUSDT", "key-a");  // a second pane on the same market
    const auto other_account = add("BTCUSDT", "key-b");
    const auto unkeyed = add("BTCUSDT", std::nullopt);
    const auto other_symbol = add("ETHUSDT", "key-a");
    const auto held = add("BTCUSDT", "key-a", false);

    ob::track_order_update(registry_, "BTCUSDT", "key-a", "1", request("sl-x"));
    ob::track_order_update(registry_, "BTCUSDT", "key-a", "1", request("sl-x", OrderType::StopMarket, "2"));
    ob::track_order_update(registry_, "BTCUSDT", "key-a", "2", request("plain", OrderType::Limit));

    for (const auto i : {mine, twin}) {
        const auto book = copy_of(i);
        EXPECT_EQ(book.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"1"}) << i;
        ASSERT_EQ(book.placed_requests.size(), 2u);
        EXPECT_EQ(book.placed_requests.at("1").qty, dec("2"));  // the later request replaced the first
        EXPECT_TRUE(flagged(i));
    }
    EXPECT_FALSE(ob::tracked_order_ids_contain(copy_of(mine).tracked_order_ids, "2"));
    for (const auto i : {other_account, unkeyed, other_symbol, held}) {
        EXPECT_TRUE(copy_of(i).placed_requests.empty()) << i;
        EXPECT_FALSE(flagged(i)) << i;
    }
    EXPECT_TRUE(quelt_core::util::data_changed_signal().take());

    EXPECT_EQ(ob::list_tracked_order_ids(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss), (Ids{"1", "1"}));
    EXPECT_EQ(ob::find_conditional_orders_to_replace(registry_, "key-a", "BTCUSDT", ConditionalKind::StopLoss),
              (Ids{"1", "1"}));
    EXPECT_TRUE(ob::list_tracked_order_ids(registry_, "BTCUSDT", "key-b", ConditionalKind::StopLoss).empty());
}

struct TrailingFilingCase {
    std::string_view name;
    OrderType type;
    std::optional<TrailOffset> offset;
    bool followed;
};

const TrailingFilingCase trailing_filing_cases[] = {
    {"percent_trailing", OrderType::TrailingStop, TrailOffset{trail_offset::Percent{dec("1.5")}}, true},
    {"absolute_offset", OrderType::TrailingStop, TrailOffset{trail_offset::Abs{dec("10")}}, false},
    {"no_offset", OrderType::TrailingStop, std::nullopt, false},
    {"percent_on_a_stop", OrderType::StopMarket, TrailOffset{trail_offset::Percent{dec("1.5")}}, false},
};

void PrintTo(const TrailingFilingCase& c, std::ostream* os) { *os << c.name; }

class FilingTrailing : public TrackingRegistry, public ::testing::WithParamInterface<TrailingFilingCase> {};

TEST_P(FilingTrailing, FollowsOnlyPercentTrailingStops) {
    const auto& c = GetParam();
    const auto i = add("BTCUSDT", "key-a");
    with_book(i, [](LiveOrderBook& b) {
        b.best_bid = dec("99");
        b.best_ask = dec("101");
    });
    auto r = request("tr-1", c.type);
    r.side = Side::Sell;
    r.trail_offset = c.offset;
    ob::track_order_update(registry_, "BTCUSDT", "key-a", "7", r);

    const auto book = copy_of(i);
    ASSERT_EQ(book.trailing_stops.contains("7"), c.followed);
    if (c.followed) {
        EXPECT_EQ(book.trailing_stops.at("7"), (TrailingStopTrack{dec("1.5"), dec("100"), Side::Sell}));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, FilingTrailing, ::testing::ValuesIn(trailing_filing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- placements in flight ---------------------------------------------------

TEST_F(TrackingRegistry, InFlightRefusesASecondPlacementOfTheKindUntilCleared) {
    EXPECT_TRUE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss))
        << "no book: nothing to refuse";
    const auto a = add("BTCUSDT", "key-a");
    EXPECT_TRUE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss));
    EXPECT_FALSE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss));
    EXPECT_TRUE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::TakeProfit));

    // A pane opened meanwhile has not seen the first click: its book takes it.
    const auto b = add("BTCUSDT", "key-a");
    EXPECT_TRUE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss));
    EXPECT_FALSE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss));

    ob::clear_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss);
    ob::clear_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss);  // absent: fine
    EXPECT_TRUE(copy_of(a).conditional_in_flight.contains(ConditionalKind::TakeProfit));
    EXPECT_FALSE(copy_of(b).conditional_in_flight.contains(ConditionalKind::StopLoss));
    EXPECT_TRUE(ob::mark_conditional_in_flight(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss));
}

// --- reconcile ----------------------------------------------------------------

struct ReconcileCase {
    std::string_view name;
    std::unordered_set<std::string> listed;
    std::vector<ConditionalKind> covered;
    std::optional<ConditionalKind> in_flight;
    std::vector<PendingOrder> pending;
    Ids dropped;
    Ids stop_losses_left;
};

// Every case starts from stop-losses "9", "10", "11" and take-profit "20".
const ReconcileCase reconcile_cases[] = {
    {"empty_listing_drops_covered_kind_sorted_as_text", {}, {ConditionalKind::StopLoss}, std::nullopt, {},
     {"10", "11", "9"}, {}},
    {"listed_ids_stay", {"10"}, {ConditionalKind::StopLoss, ConditionalKind::TakeProfit}, std::nullopt, {},
     {"11", "20", "9"}, {"10"}},
    {"uncovered_kind_is_never_dropped", {}, {ConditionalKind::TakeProfit}, std::nullopt, {}, {"20"},
     {"9", "10", "11"}},
    {"kind_in_flight_keeps_its_ids", {}, {ConditionalKind::StopLoss, ConditionalKind::TakeProfit},
     ConditionalKind::StopLoss, {}, {"20"}, {"9", "10", "11"}},
    {"live_new_order_blocks_the_book", {}, {ConditionalKind::StopLoss}, std::nullopt, {pending("local", {}, 1s)},
     {}, {"9", "10", "11"}},
    {"expired_new_order_does_not_block", {}, {ConditionalKind::StopLoss}, std::nullopt, {pending("local", {}, 2s)},
     {"10", "11", "9"}, {}},
    {"pending_cancel_does_not_block", {}, {ConditionalKind::StopLoss}, std::nullopt,
     {pending("x", {}, 0s, true)}, {"10", "11", "9"}, {}},
};

void PrintTo(const ReconcileCase& c, std::ostream* os) { *os << c.name; }

class Reconcile : public TrackingRegistry, public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(Reconcile, DropsWhatTheListingLacks) {
    const auto& c = GetParam();
    const auto a = add("BTCUSDT", "key-a");
    const auto b = add("BTCUSDT", "key-a");  // the same ids in a second pane come back once
    for (const auto i : {a, b}) {
        with_book(i, [&](LiveOrderBook& book) {
            book.tracked_order_ids.of(ConditionalKind::StopLoss) = {"9", "10", "11"};
            book.tracked_order_ids.of(ConditionalKind::TakeProfit) = {"20"};
            if (c.in_flight) book.conditional_in_flight.insert(*c.in_flight);
            book.pending_orders = c.pending;
        });
    }
    const auto dropped =
        ob::reconcile_tracked_conditional_orders(registry_, "BTCUSDT", "key-a", c.listed, c.covered, clock_);
    EXPECT_EQ(dropped, c.dropped);
    for (const auto i : {a, b}) {
        EXPECT_EQ(copy_of(i).tracked_order_ids.of(ConditionalKind::StopLoss), c.stop_losses_left);
        EXPECT_TRUE(flagged(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, Reconcile, ::testing::ValuesIn(reconcile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ForgetTrackedOrder, DropsEveryTraceButPendingCancels) {
    auto book = quelt_test::new_book();
    book.tracked_order_ids.of(ConditionalKind::StopLoss) = {"a", "b", "c"};
    book.placed_requests = {{"b", request("sl-b")}, {"c", request("sl-c")}};
    book.trailing_stops = {{"b", {}}};
    book.pending_orders = {pending("b"), pending("c"), pending("b", {}, 0s, true), pending("b")};

    ob::forget_tracked_order(book, "b");
    EXPECT_EQ(book.tracked_order_ids.of(ConditionalKind::StopLoss), (Ids{"a", "c"}));  // order kept
    EXPECT_EQ(book.placed_requests.size(), 1u);
    EXPECT_TRUE(book.trailing_stops.empty());
    ASSERT_EQ(keys_of(book.pending_orders), (Ids{"c", "b"}));
    EXPECT_TRUE(book.pending_orders[1].cancel);
}

// --- trailing stops -------------------------------------------------------------

struct TrailingCase {
    std::string_view name;
    Side side;
    std::vector<std::optional<std::string>> activations;  // none: the mid price 100
    std::string callback;
    std::optional<std::string> extreme;  // none: not followed
};

const TrailingCase trailing_cases[] = {
    {"sell_keeps_highest", Side::Sell, {"100", "105", "103"}, "1", "105"},
    {"buy_keeps_lowest", Side::Buy, {"100", "95", "97"}, "1", "95"},
    {"mid_price_without_activation", Side::Buy, {std::nullopt}, "0.5", "100"},
    {"zero_activation_takes_mid", Side::Sell, {"0"}, "0.5", "100"},
    {"mid_moves_a_buy_down_only", Side::Buy, {"110", std::nullopt, "120"}, "1", "100"},
    {"zero_callback_ignored", Side::Sell, {"100"}, "0", std::nullopt},
    {"negative_callback_ignored", Side::Sell, {"100"}, "-1", std::nullopt},
};

void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

class TrailingStop : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingStop, ExtremeMovesOnlyOutward) {
    const auto& c = GetParam();
    auto book = quelt_test::new_book();
    book.best_bid = dec("99.5");
    book.best_ask = dec("100.5");
    for (const auto& a : c.activations) {
        ob::track_trailing_stop(book, "t", c.side, dec(c.callback), a ? std::optional(dec(*a)) : std::nullopt);
    }
    ASSERT_EQ(book.trailing_stops.contains("t"), c.extreme.has_value());
    if (c.extreme) {
        EXPECT_EQ(book.trailing_stops.at("t"), (TrailingStopTrack{dec(c.callback), dec(*c.extreme), c.side}));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracking, TrailingStop, ::testing::ValuesIn(trailing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingStopEdges, SideChangeRestartsAndOneSidedBookGivesNoPrice) {
    auto book = quelt_test::new_book();
    ob::track_trailing_stop(book, "t", Side::Sell, dec("1"), dec("105"));
    ob::track_trailing_stop(book, "t", Side::Buy, dec("1"), dec("103"));
    EXPECT_EQ(book.trailing_stops.at("t").extreme_price, dec("103"));

    // Only bids: half the bid is no price; a known extreme stays.
    book.best_bid = dec("100");
    ob::track_trailing_stop(book, "t", Side::Buy, dec("1"), std::nullopt);
    EXPECT_EQ(book.trailing_stops.at("t").extreme_price, dec("103"));
}

TEST_F(TrackingRegistry, StreamReportedTrailingStopsAreFollowedPerBook) {
    const auto i = add("BTCUSDT", "key-a");
    ob::track_conditional_order(registry_, "BTCUSDT", "key-a", "t", Side::Sell, dec("2"), dec("100"));
    ob::track_conditional_order(registry_, "BTCUSDT", "key-a", "t", Side::Sell, dec("2"), dec("104.0"));
    EXPECT_EQ(copy_of(i).trailing_stops.at("t").extreme_price, dec("104"));
    EXPECT_TRUE(flagged(i));
}

// --- order lists, settled orders, cancel requests, regular ids -------------------

TEST_F(TrackingRegistry, OrderListMembersAreLinkedByDecimalIdAndUnlinked) {
    const auto i = add("BTCUSDT", "key-a");
    const std::int64_t members[] = {9007199254740993, 12};
    ob::link_order_list(registry_, "BTCUSDT", "key-a", members, 77);
    ob::link_order_list(registry_, "BTCUSDT", "key-a", std::span(members).subspan(1), 78);
    auto book = copy_of(i);
    EXPECT_EQ(book.order_list_ids.at("9007199254740993"), 77);
    EXPECT_EQ(book.order_list_ids.at("12"), 78);

    ob::unlink_order_list(registry_, "BTCUSDT", "key-a", members);
    EXPECT_TRUE(copy_of(i).order_list_ids.empty());
}

TEST_F(TrackingRegistry, TakingSettledOrdersClearsTheirTracesAcrossSymbols) {
    const auto btc = add("BTCUSDT", "key-a");
    const auto eth = add("ETHUSDT", "key-a");
    const auto other = add("BTCUSDT", "key-b");
    with_book(btc, [](LiveOrderBook& b) {
        b.user_orders = {order("s1", "sl-1"), order("keep")};
        b.pending_orders = {pending("s1"), pending("s1"), pending("keep")};
        b.placed_requests = {{"s1", request("sl-1")}, {"keep", request("plain")}};
        b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"s1", "s2"};
        b.settled_orders = {SettledOrder{"s1", request("sl-1")}};
    });
    with_book(other, [](LiveOrderBook& b) { b.settled_orders = {SettledOrder{"x", request("sl-x")}}; });

    const auto taken = ob::take_settled_orders(registry_, "key-a");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].symbol, "BTCUSDT");
    ASSERT_EQ(taken[0].records.size(), 1u);
    EXPECT_EQ(taken[0].records[0].order_id, "s1");

    const auto book = copy_of(btc);
    EXPECT_TRUE(book.settled_orders.empty());
    ASSERT_EQ(book.user_orders.size(), 1u);
    EXPECT_EQ(book.user_orders[0].order_id, "keep");
    EXPECT_EQ(keys_of(book.pending_orders), (Ids{"s1", "keep"}));  // the first entry keyed by the id only
    EXPECT_FALSE(book.placed_requests.contains("s1"));
    EXPECT_EQ(book.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"s2"});
    EXPECT_TRUE(book.changed);
    EXPECT_TRUE(flagged(eth)) << "books with empty queues still report";
    EXPECT_EQ(copy_of(other).settled_orders.size(), 1u);

    EXPECT_TRUE(ob::take_settled_orders(registry_, "key-a").empty());
}

TEST_F(TrackingRegistry, TakingCancelRequestsEmptiesEachBookOnce) {
    const auto btc = add("BTCUSDT", "key-a");
    add("ETHUSDT", "key-a");
    with_book(btc, [](LiveOrderBook& b) { b.cancel_requests = {"1", "2"}; });
    EXPECT_EQ(ob::take_cancel_requests(registry_, "key-a"),
              (std::vector<SymbolCancelRequests>{{"BTCUSDT", {"1", "2"}}}));
    EXPECT_TRUE(ob::take_cancel_requests(registry_, "key-a").empty());
}

TEST_F(TrackingRegistry, RegularIdsSpareTaggedExpiredAndCancelEntries) {
    const auto i = add("BTCUSDT", "key-a");
    with_book(i, [](LiveOrderBook& b) {
        b.user_orders = {order("o1"), order("o2", "tp-1"), order("o3", "my-id")};
        b.pending_orders = {pending("p1"), pending("p2", "sl-2"), pending("p3", {}, 5s), pending("p4", {}, 0s, true),
                            pending("p5", "x")};
    });
    EXPECT_EQ(ob::list_regular_order_ids(registry_, "key-a", "BTCUSDT", clock_), (Ids{"o1", "o3", "p1", "p5"}));
}

}  // namespace
