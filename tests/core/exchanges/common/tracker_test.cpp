// tests/core/exchanges/common/tracker_test.cpp
#include "core/exchanges/common/tracker.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/book_test_support.h"
#include "core/util/data_changed.h"

namespace {

using namespace std::chrono_literals;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::OrderType;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::order_book::ConditionalKind;
using quelt_core::order_book::LiveBookEntry;
using quelt_core::order_book::LiveBookRegistry;
using quelt_core::order_book::LiveOrderBook;
using quelt_core::order_book::OrderRequest;
using quelt_core::order_book::PendingOrder;
using quelt_core::order_book::PendingState;
using quelt_core::order_book::ResizeRequest;
using quelt_core::order_book::TrackedOrderIds;
namespace tracker = quelt_core::exchanges::common::tracker;

using Ids = std::vector<std::string>;
using OptText = std::optional<std::string>;

const UtcTime now{std::chrono::seconds{1'800'000'000}};

AccountOrder order(std::string id, OptText client_id = std::nullopt, OrderType type = OrderType::Limit) {
    AccountOrder o;
    o.order_id = std::move(id);
    o.client_id = std::move(client_id);
    o.symbol = "BTCUSDT";
    o.order_type = type;
    return o;
}

PendingOrder pending(std::string key, OptText client_id, std::chrono::milliseconds age = 0ms, bool in_flight = false,
                     bool cancel = false, PendingState state = PendingState::Unconfirmed) {
    PendingOrder p;
    p.order = order(std::move(key), std::move(client_id));
    p.added_at = now - age;
    p.in_flight = in_flight;
    p.cancel = cancel;
    p.confirmation = state;
    return p;
}

std::vector<std::string> pending_keys(const LiveOrderBook& book) {
    std::vector<std::string> out;
    for (const auto& p : book.pending_orders) out.push_back(p.order.order_id);
    return out;
}

std::vector<std::string> overlay_ids(const LiveOrderBook& book) {
    std::vector<std::string> out;
    for (const auto& o : book.user_orders) out.push_back(o.order_id);
    return out;
}

// A registry of several panes' books; each added entry is kept so the test
// can look into its book and its change flag after an operation.
class TrackerRegistry : public ::testing::Test {
protected:
    void SetUp() override { (void)quelt_core::util::data_changed_signal().take(); }

    // Adds an entry holding `book`, or an empty slot when `book` is none.
    std::size_t add(std::string symbol, OptText account_key,
                    std::optional<LiveOrderBook> book = quelt_test::new_book()) {
        LiveBookEntry entry;
        entry.symbol = std::move(symbol);
        entry.account_key = std::move(account_key);
        if (book) entry.book->lock().install(std::move(*book));
        entries_.push_back(entry);
        registry_.add(std::move(entry));
        return entries_.size() - 1;
    }

    // Runs `f` on the book of entry `i` with its slot locked.
    void with_book(std::size_t i, const std::function<void(LiveOrderBook&)>& f) {
        auto guard = entries_[i].book->lock();
        ASSERT_NE(guard.book(), nullptr);
        f(*guard.book());
    }

    LiveOrderBook copy_of(std::size_t i) {
        auto guard = entries_[i].book->lock();
        return guard.book() ? *guard.book() : LiveOrderBook{};
    }

    bool flagged(std::size_t i) const { return entries_[i].changed->load(); }

    static bool woken() { return quelt_core::util::data_changed_signal().take(); }

    LiveBookRegistry registry_;
    std::vector<LiveBookEntry> entries_;
};

// --- tags -----------------------------------------------------------------

struct TagCase {
    std::string_view name;
    OptText client_id;
    std::optional<ConditionalKind> kind;
};

const TagCase tag_cases[] = {
    {"absent", std::nullopt, std::nullopt},
    {"empty", "", std::nullopt},
    {"two_bytes", "sl", std::nullopt},
    {"tag_alone", "sl-", ConditionalKind::StopLoss},
    {"take_profit", "tp-123", ConditionalKind::TakeProfit},
    {"trailing", "tr-x", ConditionalKind::Trailing},
    {"limit_buy", "lb-9", ConditionalKind::LimitBuy},
    {"limit_sell", "ls-abc", ConditionalKind::LimitSell},
    {"other_case", "SL-1", std::nullopt},
    {"mixed_case", "Ls-1", std::nullopt},
    {"tag_not_at_start", "xsl-1", std::nullopt},
    {"no_dash", "sl_1", std::nullopt},
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class OrderTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(OrderTag, KindAndUntaggedAgree) {
    const auto& c = GetParam();
    EXPECT_EQ(tracker::order_tag_kind(c.client_id), c.kind);
    const auto o = order("1", c.client_id);
    EXPECT_EQ(tracker::is_untagged_order(o), !c.kind.has_value());
    EXPECT_EQ(tracker::is_untagged_order(pending("1", c.client_id)), !c.kind.has_value());
}

INSTANTIATE_TEST_SUITE_P(Tracker, OrderTag, ::testing::ValuesIn(tag_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the kind lists ---------------------------------------------------------

TEST(TrackedIds, RemovalTakesFirstListAndMovesLastIdIntoPlace) {
    TrackedOrderIds t;
    t.of(ConditionalKind::StopLoss) = {"a", "b", "c"};
    t.of(ConditionalKind::LimitBuy) = {"b"};
    t.orphaned_conditional_ids = {"o"};

    tracker::remove_tracked_order_id(t, "a");
    EXPECT_EQ(t.of(ConditionalKind::StopLoss), (Ids{"c", "b"}));

    tracker::remove_tracked_order_id(t, "b");  // listed twice: the first list only
    EXPECT_EQ(t.of(ConditionalKind::StopLoss), (Ids{"c"}));
    EXPECT_EQ(t.of(ConditionalKind::LimitBuy), (Ids{"b"}));

    tracker::remove_tracked_order_id(t, "o");  // orphaned ids are never searched
    tracker::remove_tracked_order_id(t, "zz");
    EXPECT_EQ(t.orphaned_conditional_ids, (Ids{"o"}));
    EXPECT_EQ(t.of(ConditionalKind::StopLoss), (Ids{"c"}));
    EXPECT_FALSE(tracker::tracked_order_ids_contain(t, "o"));
    EXPECT_TRUE(tracker::tracked_order_ids_contain(t, "b"));
}

// --- is_tracked_conditional -------------------------------------------------

TEST_F(TrackerRegistry, TrackedConditionalLooksOnlyAtBooksOfTheSymbolAndAccount) {
    const auto mine = add("BTCUSDT", "key-a");
    const auto unkeyed = add("BTCUSDT", std::nullopt);
    const auto other_account = add("BTCUSDT", "key-b");
    const auto other_symbol = add("ETHUSDT", "key-a");
    const auto empty_slot = add("BTCUSDT", "key-a", std::nullopt);
    with_book(mine, [](LiveOrderBook& b) {
        b.tracked_order_ids.of(ConditionalKind::Trailing) = {"t1"};
        b.tracked_order_ids.orphaned_conditional_ids = {"orphan"};
    });
    for (auto i : {unkeyed, other_account, other_symbol})
        with_book(i, [](LiveOrderBook& b) { b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"elsewhere"}; });

    EXPECT_TRUE(tracker::is_tracked_conditional(registry_, "BTCUSDT", "key-a", "t1"));
    EXPECT_FALSE(tracker::is_tracked_conditional(registry_, "BTCUSDT", "key-a", "orphan"));
    EXPECT_FALSE(tracker::is_tracked_conditional(registry_, "BTCUSDT", "key-a", "elsewhere"));
    EXPECT_FALSE(tracker::is_tracked_conditional(registry_, "BTCUSDT", "key-", "t1"));
    EXPECT_FALSE(tracker::is_tracked_conditional(registry_, "SOLUSDT", "key-a", "t1"));

    // Reading still reports the visited book to the interface.
    EXPECT_TRUE(flagged(mine));
    EXPECT_TRUE(woken());
    for (auto i : {unkeyed, other_account, other_symbol, empty_slot}) EXPECT_FALSE(flagged(i)) << i;
}

// --- resolve_client_order_ids: which pending entries answer -----------------

struct PendingLookupCase {
    std::string_view name;
    OptText client_id;
    std::chrono::milliseconds age;
    bool in_flight;
    bool cancel;
    PendingState state;
    bool answers;
};

const PendingLookupCase pending_lookup_cases[] = {
    {"fresh_placement", "plain-1", 0ms, false, false, PendingState::Unconfirmed, true},
    {"aged_1_9s_whole_seconds", "plain-1", 1900ms, false, false, PendingState::Unconfirmed, true},
    {"aged_2s_expired", "plain-1", 2000ms, false, false, PendingState::Unconfirmed, false},
    {"in_flight_34_9s", "plain-1", 34900ms, true, false, PendingState::Unconfirmed, true},
    {"in_flight_35s_expired", "plain-1", 35000ms, true, false, PendingState::Unconfirmed, false},
    {"tagged_lives_a_day", "sl-1", 86399900ms, false, false, PendingState::Unconfirmed, true},
    {"tagged_after_a_day", "sl-1", 86400000ms, false, false, PendingState::Unconfirmed, false},
    {"confirmed_answers", "plain-1", 0ms, false, false, PendingState::Confirmed, true},
    {"cancel_never", "plain-1", 0ms, false, true, PendingState::Unconfirmed, false},
    {"seen_unconfirmed_never", "tp-1", 0ms, false, false, PendingState::SeenUnconfirmed, false},
    {"seen_confirmed_never", "tp-1", 0ms, false, false, PendingState::SeenConfirmed, false},
};

void PrintTo(const PendingLookupCase& c, std::ostream* os) { *os << c.name; }

class PendingLookup : public TrackerRegistry, public ::testing::WithParamInterface<PendingLookupCase> {};

TEST_P(PendingLookup, AnswersOnlyWhileLivePlacement) {
    const auto& c = GetParam();
    const auto i = add("BTCUSDT", "key-a");
    with_book(i, [&](LiveOrderBook& b) {
        b.pending_orders = {pending("p1", c.client_id, c.age, c.in_flight, c.cancel, c.state)};
    });
    const Ids ids{"p1"};
    const auto got = tracker::resolve_client_order_ids(registry_, "key-a", "BTCUSDT", ids, now);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.at("p1"), c.answers ? c.client_id : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Tracker, PendingLookup, ::testing::ValuesIn(pending_lookup_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- resolve_client_order_ids: overlay, books, repeats ----------------------

TEST_F(TrackerRegistry, ResolveTakesOverlayFirstAndFirstMatchingBookFixesAnswers) {
    const auto unkeyed = add("BTCUSDT", std::nullopt);
    const auto empty_slot = add("BTCUSDT", "key-a", std::nullopt);
    const auto first = add("BTCUSDT", "key-a");
    const auto second = add("BTCUSDT", "key-a");
    with_book(unkeyed, [](LiveOrderBook& b) { b.user_orders = {order("u1", "from-unkeyed")}; });
    with_book(first, [](LiveOrderBook& b) {
        b.user_orders = {order("o1"), order("o2", "c2")};
        // An overlay order without a client id is not completed from here.
        b.pending_orders = {pending("o1", "c1-pending"), pending("p3", "c3")};
    });
    with_book(second, [](LiveOrderBook& b) {
        b.user_orders = {order("o2", "c2-second"), order("late", "known-late")};
    });

    const Ids ids{"o1", "o2", "p3", "o2", "u1", "late", "nobody"};
    const auto got = tracker::resolve_client_order_ids(registry_, "key-a", "BTCUSDT", ids, now);

    const tracker::ClientOrderIds expected{
        {"o1", std::nullopt}, {"o2", "c2"},        {"p3", "c3"},
        {"u1", std::nullopt}, {"late", std::nullopt}, {"nobody", std::nullopt},
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(flagged(first));
    EXPECT_TRUE(flagged(second));
    EXPECT_FALSE(flagged(unkeyed));
    EXPECT_FALSE(flagged(empty_slot));
}

TEST_F(TrackerRegistry, ResolveWithoutMatchOrIdsStillAnswersAndVisits) {
    const auto i = add("BTCUSDT", "key-a");
    with_book(i, [](LiveOrderBook& b) { b.user_orders = {order("o1", "c1")}; });

    const Ids none;
    EXPECT_TRUE(tracker::resolve_client_order_ids(registry_, "key-a", "BTCUSDT", none, now).empty());
    EXPECT_TRUE(flagged(i));
    EXPECT_TRUE(woken());

    const Ids ids{"o1"};
    const auto got = tracker::resolve_client_order_ids(registry_, "key-b", "BTCUSDT", ids, now);
    EXPECT_EQ(got, (tracker::ClientOrderIds{{"o1", std::nullopt}}));
}

// --- clear_tracked_orders_of_kind ------------------------------------------

TEST_F(TrackerRegistry, ClearKindForgetsItsOrdersEverywhereAndKeepsOtherKinds) {
    const auto mine = add("BTCUSDT", "key-a");
    const auto unkeyed = add("BTCUSDT", std::nullopt);
    const auto other_account = add("BTCUSDT", "key-b");
    const auto fill = [](LiveOrderBook& b) {
        b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"a", "b", "c"};
        b.tracked_order_ids.of(ConditionalKind::TakeProfit) = {"d"};
        b.pending_orders = {pending("a", "sl-a"), pending("sl-new", "sl-new"), pending("tp-new", "tp-new"),
                            pending("u", "plain"), pending("a", "sl-a")};
        b.placed_requests = {{"a", {}}, {"b", {}}, {"d", {}}};
        b.trailing_stops = {{"a", {}}, {"d", {}}};
        b.user_orders = {order("a", "sl-a"), order("b", "sl-b"), order("d", "tp-d"), order("u", "plain")};
    };
    for (auto i : {mine, unkeyed, other_account}) with_book(i, fill);
    const auto untouched = copy_of(unkeyed);

    tracker::clear_tracked_orders_of_kind(registry_, "BTCUSDT", "key-a", ConditionalKind::StopLoss);

    const auto b = copy_of(mine);
    EXPECT_TRUE(b.tracked_order_ids.of(ConditionalKind::StopLoss).empty());
    EXPECT_EQ(b.tracked_order_ids.of(ConditionalKind::TakeProfit), (Ids{"d"}));
    EXPECT_EQ(pending_keys(b), (Ids{"tp-new", "u"}));
    EXPECT_EQ(b.placed_requests.size(), 1u);
    EXPECT_TRUE(b.placed_requests.contains("d"));
    EXPECT_EQ(b.trailing_stops.size(), 1u);
    EXPECT_TRUE(b.trailing_stops.contains("d"));
    EXPECT_EQ(overlay_ids(b), (Ids{"d", "u"}));
    EXPECT_TRUE(b.changed);
    EXPECT_TRUE(flagged(mine));
    EXPECT_TRUE(woken());

    for (auto i : {unkeyed, other_account}) {
        const auto o = copy_of(i);
        EXPECT_EQ(o.tracked_order_ids, untouched.tracked_order_ids);
        EXPECT_EQ(o.pending_orders, untouched.pending_orders);
        EXPECT_EQ(o.user_orders, untouched.user_orders);
        EXPECT_FALSE(flagged(i));
    }
}

TEST_F(TrackerRegistry, ClearOfEmptyKindStillDropsItsTaggedPendingPlacements) {
    const auto i = add("BTCUSDT", "key-a");
    with_book(i, [](LiveOrderBook& b) {
        b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"s"};
        b.pending_orders = {pending("tp-1", "tp-1"), pending("s", "sl-s"), pending("tp-2", "tp-2", 0ms, true)};
        b.user_orders = {order("s", "sl-s")};
    });

    tracker::clear_tracked_orders_of_kind(registry_, "BTCUSDT", "key-a", ConditionalKind::TakeProfit);

    const auto b = copy_of(i);
    EXPECT_EQ(pending_keys(b), (Ids{"s"}));
    EXPECT_EQ(b.tracked_order_ids.of(ConditionalKind::StopLoss), (Ids{"s"}));
    EXPECT_EQ(overlay_ids(b), (Ids{"s"}));
    EXPECT_TRUE(b.changed);
    EXPECT_TRUE(flagged(i));
}

// --- take_orphaned_conditional_ids ------------------------------------------

TEST_F(TrackerRegistry, TakeOrphanedCollectsEverySymbolOfTheAccountOnce) {
    const auto btc = add("BTCUSDT", "key-a");
    const auto eth = add("ETHUSDT", "key-a");
    const auto sol = add("SOLUSDT", "key-a");
    const auto other_account = add("BTCUSDT", "key-b");
    const auto unkeyed = add("BTCUSDT", std::nullopt);
    with_book(btc, [](LiveOrderBook& b) {
        b.tracked_order_ids.orphaned_conditional_ids = {"x", "y"};
        b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"kept"};
    });
    with_book(sol, [](LiveOrderBook& b) { b.tracked_order_ids.orphaned_conditional_ids = {"z"}; });
    for (auto i : {other_account, unkeyed})
        with_book(i, [](LiveOrderBook& b) { b.tracked_order_ids.orphaned_conditional_ids = {"theirs"}; });

    const auto got = tracker::take_orphaned_conditional_ids(registry_, "key-a");
    const std::vector<tracker::OrphanedOrderIds> expected{{"BTCUSDT", {"x", "y"}}, {"SOLUSDT", {"z"}}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(copy_of(btc).tracked_order_ids.of(ConditionalKind::StopLoss), (Ids{"kept"}));
    for (auto i : {btc, eth, sol}) {
        EXPECT_TRUE(flagged(i)) << i;
        // A hand-over, not a content change of the book.
        EXPECT_FALSE(copy_of(i).changed) << i;
    }
    EXPECT_TRUE(woken());
    for (auto i : {other_account, unkeyed}) {
        EXPECT_FALSE(flagged(i));
        EXPECT_EQ(copy_of(i).tracked_order_ids.orphaned_conditional_ids, (Ids{"theirs"}));
    }

    // Nothing left: empty, yet the books are still visited and the interface woken.
    entries_[eth].changed->store(false);
    EXPECT_TRUE(tracker::take_orphaned_conditional_ids(registry_, "key-a").empty());
    EXPECT_TRUE(flagged(eth));
    EXPECT_TRUE(woken());
}

// --- take_resize_requests ---------------------------------------------------

ResizeRequest resize(std::string id, std::string qty) {
    OrderRequest request;
    request.client_id = "sl-" + id;
    request.qty = quelt_test::dec(qty);
    return {std::move(id), std::move(request)};
}

TEST_F(TrackerRegistry, TakeResizeDropsOldOrdersButKeepsTrailingTrackers) {
    const auto btc = add("BTCUSDT", "key-a");
    const auto eth = add("ETHUSDT", "key-a");
    const auto idle = add("SOLUSDT", "key-a");
    const auto other_account = add("BTCUSDT", "key-b");
    with_book(btc, [](LiveOrderBook& b) {
        b.resize_requests = {resize("a", "1.5"), resize("a", "2"), resize("b", "3")};
        b.user_orders = {order("a", "sl-a"), order("c", "sl-c"), order("b", "tp-b")};
        b.pending_orders = {pending("a", "sl-a"), pending("c", "sl-c"), pending("a", "sl-a"), pending("b", "tp-b")};
        b.placed_requests = {{"a", {}}, {"b", {}}, {"c", {}}};
        b.tracked_order_ids.of(ConditionalKind::StopLoss) = {"a", "c"};
        b.tracked_order_ids.of(ConditionalKind::Trailing) = {"b"};
        b.tracked_order_ids.orphaned_conditional_ids = {"a"};
        b.trailing_stops = {{"b", {}}};
    });
    with_book(eth, [](LiveOrderBook& b) { b.resize_requests = {resize("e", "4")}; });
    with_book(other_account, [](LiveOrderBook& b) { b.resize_requests = {resize("theirs", "1")}; });

    const auto got = tracker::take_resize_requests(registry_, "key-a");

    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].symbol, "BTCUSDT");
    ASSERT_EQ(got[0].requests.size(), 3u);
    EXPECT_EQ(got[0].requests[0].order_id, "a");
    EXPECT_EQ(got[0].requests[0].request.qty, quelt_test::dec("1.5"));
    EXPECT_EQ(got[0].requests[1].request.qty, quelt_test::dec("2"));
    EXPECT_EQ(got[0].requests[2].order_id, "b");
    EXPECT_EQ(got[1].symbol, "ETHUSDT");
    ASSERT_EQ(got[1].requests.size(), 1u);

    const auto b = copy_of(btc);
    EXPECT_TRUE(b.resize_requests.empty());
    EXPECT_EQ(overlay_ids(b), (Ids{"c"}));
    EXPECT_EQ(pending_keys(b), (Ids{"c", "a"}));  // one entry per id goes, as the pending removal does
    EXPECT_EQ(b.placed_requests.size(), 1u);
    EXPECT_TRUE(b.placed_requests.contains("c"));
    EXPECT_EQ(b.tracked_order_ids.of(ConditionalKind::StopLoss), (Ids{"c"}));
    EXPECT_TRUE(b.tracked_order_ids.of(ConditionalKind::Trailing).empty());
    EXPECT_EQ(b.tracked_order_ids.orphaned_conditional_ids, (Ids{"a"}));
    EXPECT_TRUE(b.trailing_stops.contains("b"));
    EXPECT_TRUE(b.changed);

    EXPECT_FALSE(copy_of(idle).changed);
    for (auto i : {btc, eth, idle}) EXPECT_TRUE(flagged(i)) << i;
    EXPECT_TRUE(woken());
    EXPECT_FALSE(flagged(other_account));
    EXPECT_EQ(copy_of(other_account).resize_requests.size(), 1u);

    EXPECT_TRUE(tracker::take_resize_requests(registry_, "key-a").empty());
}

}  // namespace
