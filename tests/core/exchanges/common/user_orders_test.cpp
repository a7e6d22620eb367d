// tests/core/exchanges/common/user_orders_test.cpp
#include "core/exchanges/common/user_orders.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/book_test_support.h"
#include "core/util/clock.h"
#include "core/util/data_changed.h"

namespace {

using namespace std::chrono_literals;
using quelt_core::exchanges::common::PositionEvidence;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::Balance;
using quelt_core::exchanges::types::OrderType;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::UnifiedPosition;
using quelt_core::exchanges::types::UserDataState;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::order_book::ConditionalKind;
using quelt_core::order_book::LiveBookEntry;
using quelt_core::order_book::LiveBookRegistry;
using quelt_core::order_book::LiveOrderBook;
using quelt_core::order_book::OrderRequest;
using quelt_core::order_book::PendingOrder;
using quelt_core::order_book::PendingState;
using quelt_test::dec;
namespace common = quelt_core::exchanges::common;

using Ids = std::vector<std::string>;
using OptText = std::optional<std::string>;

const quelt_core::util::SystemTime start_time{std::chrono::seconds{1'800'000'000}};
const UtcTime now{std::chrono::seconds{1'800'000'000}};

AccountOrder order(std::string id, OptText client_id = std::nullopt, OrderType type = OrderType::Limit,
                   std::string price = "100", std::optional<std::string> trigger = std::nullopt) {
    AccountOrder o;
    o.order_id = std::move(id);
    o.client_id = std::move(client_id);
    o.symbol = "BTCUSDT";
    o.price = dec(price);
    o.qty = dec("1");
    o.order_type = type;
    if (trigger) o.trigger_price = dec(*trigger);
    return o;
}

PendingOrder pending(AccountOrder o, std::chrono::seconds age = 0s, bool in_flight = false, bool cancel = false,
                     PendingState state = PendingState::Unconfirmed) {
    return PendingOrder{std::move(o), now - age, cancel, in_flight, state};
}

OrderRequest placed(std::string client_id, std::string qty = "2") {
    OrderRequest r;
    r.client_id = std::move(client_id);
    r.pair = {"BTC", "USDT"};
    r.qty = dec(qty);
    r.order_type = OrderType::StopMarket;
    return r;
}

UnifiedPosition position(std::string size) { return UnifiedPosition{std::nullopt, "BTCUSDT", dec("100"), dec(size)}; }

UserDataState state_with(std::vector<AccountOrder> orders, std::optional<std::string> size = std::nullopt) {
    UserDataState s;
    for (auto& o : orders) {
        std::string id = o.order_id;
        s.open_orders[o.symbol].emplace(std::move(id), std::move(o));
    }
    if (size) s.positions.emplace("BTCUSDT", position(*size));
    // Every loaded account has some balance; the quote asset keeps the base one absent.
    s.balances.emplace("USDT", Balance{"USDT", dec("10"), dec("0")});
    return s;
}

Ids overlay_ids(const LiveOrderBook& book) {
    Ids out;
    for (const auto& o : book.user_orders) out.push_back(o.order_id);
    return out;
}

Ids pending_keys(const LiveOrderBook& book) {
    Ids out;
    for (const auto& p : book.pending_orders) out.push_back(p.order.order_id);
    return out;
}

LiveOrderBook btc_book() {
    auto book = quelt_test::new_book();
    book.symbol_info.pair = {"BTC", "USDT"};
    return book;
}

class OverlaySync : public ::testing::Test {
protected:
    void sync(const UserDataState& state) { common::sync_order_book_user_orders(book_, state, clock_); }

    LiveOrderBook book_ = btc_book();
    quelt_core::util::ManualClock clock_{{}, start_time};
};

// --- overlay and pending entries ---------------------------------------------------

TEST_F(OverlaySync, TaggedPlacementIsRekeyedListedAndSettledOnFirstSight) {
    book_.pending_orders = {pending(order("local-uuid", "sl-abc", OrderType::StopMarket, "0", "95"), 0s, true)};
    sync(state_with({order("555", "sl-abc", OrderType::StopMarket, "0", "95"), order("556")}));

    EXPECT_EQ(overlay_ids(book_).size(), 2u);
    EXPECT_EQ(book_.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"555"});
    // Re-keyed to the venue id, which the overlay now shows: the entry goes.
    EXPECT_TRUE(book_.pending_orders.empty());
}

TEST_F(OverlaySync, OneOrderConfirmsOnlyTheFirstPlacementOfItsClientId) {
    book_.pending_orders = {pending(order("local-1", "sl-abc", OrderType::StopMarket, "0", "95")),
                            pending(order("local-2", "sl-abc", OrderType::StopMarket, "0", "94"))};
    sync(state_with({order("555", "sl-abc", OrderType::StopMarket, "0", "95")}));
    ASSERT_EQ(pending_keys(book_), Ids{"local-2"});
    EXPECT_EQ(book_.pending_orders[0].confirmation, PendingState::Unconfirmed);
}

TEST_F(OverlaySync, MatchingPlacementsTurnSeenOnlyWhenTheOrderFirstShows) {
    book_.pending_orders = {
        pending(order("local-1", std::nullopt, OrderType::Limit, "100.50")),
        pending(order("local-2", std::nullopt, OrderType::Limit, "100.50"), 0s, false, false, PendingState::Confirmed),
        pending(order("local-3", std::nullopt, OrderType::Limit, "101")),
        pending(order("local-4", std::nullopt, OrderType::Limit, "100.5", "99")),  // a trigger the order lacks
    };
    const auto state = state_with({order("9", std::nullopt, OrderType::Limit, "100.5")});
    sync(state);
    ASSERT_EQ(pending_keys(book_), (Ids{"local-1", "local-2", "local-3", "local-4"}));
    EXPECT_EQ(book_.pending_orders[0].confirmation, PendingState::SeenUnconfirmed);
    EXPECT_EQ(book_.pending_orders[1].confirmation, PendingState::SeenConfirmed);
    EXPECT_EQ(book_.pending_orders[2].confirmation, PendingState::Unconfirmed);
    EXPECT_EQ(book_.pending_orders[3].confirmation, PendingState::Unconfirmed);

    // The order stays listed: a new identical placement is not marked again.
    book_.pending_orders.push_back(pending(order("local-5", std::nullopt, OrderType::Limit, "100.5")));
    sync(state);
    EXPECT_EQ(book_.pending_orders.back().confirmation, PendingState::Unconfirmed);
}

struct PruneCase {
    std::string_view name;
    PendingOrder entry;
    bool kept;
};

// The account lists order "9" only.
const PruneCase prune_cases[] = {
    {"confirmed_untagged_not_listed_goes",
     pending(order("p", std::nullopt, OrderType::Limit, "50"), 0s, false, false, PendingState::Confirmed), false},
    {"unconfirmed_untagged_stays_until_expiry", pending(order("p")), true},
    {"confirmed_tagged_stays", pending(order("p", "tp-1"), 0s, false, false, PendingState::Confirmed), true},
    {"keyed_by_listed_id_goes", pending(order("9"), 0s, false, false, PendingState::Unconfirmed), false},
    {"cancel_of_listed_order_answered_goes", pending(order("9"), 0s, false, true), false},
    {"cancel_of_listed_order_in_flight_stays", pending(order("9"), 0s, true, true), true},
};

void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class OverlayPendingPrune : public OverlaySync, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(OverlayPendingPrune, SettlesWhatTheOverlayAnswers) {
    book_.pending_orders = {GetParam().entry};
    sync(state_with({order("9")}));
    EXPECT_EQ(book_.pending_orders.size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(UserOrders, OverlayPendingPrune, ::testing::ValuesIn(prune_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlaySync, MissingTriggersComeFromThePreviousOverlayThenFromALivePlacement) {
    sync(state_with({order("1", std::nullopt, OrderType::StopMarket, "0", "95")}));
    book_.pending_orders = {
        pending(order("2", std::nullopt, OrderType::StopLimit, "0", "90"), 0s, true),   // keyed by the order id
        pending(order("local", "sl-3", OrderType::StopMarket, "0", "80")),              // by the client id
        pending(order("4", std::nullopt, OrderType::StopMarket, "0", "70"), 40s, true),  // expired
    };
    // The venue now lists every order without a trigger.
    sync(state_with({order("1"), order("2"), order("3", "sl-3"), order("4")}));

    auto trigger_of = [&](std::string_view id) -> std::optional<std::string> {
        for (const auto& o : book_.user_orders)
            if (o.order_id == id) return o.trigger_price ? std::optional(quelt_test::text(*o.trigger_price)) : std::nullopt;
        return "missing";
    };
    EXPECT_EQ(trigger_of("1"), "95");
    EXPECT_EQ(trigger_of("2"), "90");
    EXPECT_EQ(trigger_of("3"), "80");
    EXPECT_EQ(trigger_of("4"), std::nullopt);
    for (const auto& o : book_.user_orders) {
        if (o.order_id == "1") {
            EXPECT_EQ(o.order_type, OrderType::StopMarket);
        }
        if (o.order_id == "2") {
            EXPECT_EQ(o.order_type, OrderType::StopLimit);
        }
    }
}

TEST_F(OverlaySync, TrackedOrdersOutliveTheListingUntrackedTaggedOnesLeave) {
    sync(state_with({order("sl1", "sl-a"), order("tp1", "tp-b"), order("plain")}));
    EXPECT_EQ(book_.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"sl1"});
    EXPECT_EQ(book_.tracked_order_ids.of(ConditionalKind::TakeProfit), Ids{"tp1"});
    book_.placed_requests.emplace("sl1", placed("sl-a"));  // the terminal placed this one
    book_.pending_orders = {pending(order("tp1", "tp-b")), pending(order("other"))};

    sync(state_with({}));
    EXPECT_EQ(overlay_ids(book_), Ids{"sl1"});
    EXPECT_EQ(book_.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"sl1"});
    EXPECT_TRUE(book_.tracked_order_ids.of(ConditionalKind::TakeProfit).empty());
    EXPECT_EQ(pending_keys(book_), Ids{"other"});
}

// --- the position -------------------------------------------------------------------

struct PositionCase {
    std::string_view name;
    std::optional<std::string> before;  // the book's stored position size
    std::optional<std::string> after;   // the state's position size
    Ids orphaned;
    std::optional<std::string> resized_to;
};

// Tracked: stop-loss "s" and take-profit "t" (both placed by the terminal)
// and a limit entry "lb".
const PositionCase position_cases[] = {
    {"long_closed", "2", std::nullopt, {"s", "t", "lb"}, std::nullopt},
    {"size_zero_is_flat", "2", "0.000", {"s", "t", "lb"}, std::nullopt},
    {"short_closed", "-2", std::nullopt, {"s", "t", "lb"}, std::nullopt},
    {"flip_to_a_larger_short_closes", "2", "-3", {"s", "t", "lb"}, std::nullopt},
    {"flip_to_an_equal_short_closes", "2", "-2", {"s", "t", "lb"}, std::nullopt},
    {"opened", std::nullopt, "2", {}, "2"},
    {"opened_from_zero", "0", "-1.5", {}, "1.5"},
    {"grew", "2", "3", {}, "3"},
    {"short_grew", "-2", "-3.0", {}, "3"},
    {"same_size_other_scale", "2", "2.00", {}, std::nullopt},
    {"stays_flat", std::nullopt, std::nullopt, {}, std::nullopt},
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionFollow : public OverlaySync, public ::testing::WithParamInterface<PositionCase> {
protected:
    void SetUp() override {
        book_.tracked_order_ids.of(ConditionalKind::StopLoss) = {"s"};
        book_.tracked_order_ids.of(ConditionalKind::TakeProfit) = {"t"};
        book_.tracked_order_ids.of(ConditionalKind::LimitBuy) = {"lb"};
        book_.tracked_order_ids.orphaned_conditional_ids = {"old"};
        book_.placed_requests = {{"s", placed("sl-1")}, {"t", placed("tp-1")}, {"lb", placed("lb-1")}};
        book_.user_orders = {order("s", "sl-1", OrderType::StopMarket), order("t", "tp-1", OrderType::StopLimit),
                             order("lb", "lb-1", OrderType::Limit)};
        book_.pending_orders = {pending(order("p1", "sl-x")), pending(order("p2", "tr-x")),
                                pending(order("p3", "ls-x")), pending(order("p4"))};
    }
};

TEST_P(PositionFollow, OrphansOnCloseResizesOnOpenOrNewSize) {
    const auto& c = GetParam();
    if (c.before) book_.position = position(*c.before);
    sync(state_with({}, c.after));

    Ids expected_orphans{"old"};
    expected_orphans.insert(expected_orphans.end(), c.orphaned.begin(), c.orphaned.end());
    EXPECT_EQ(book_.tracked_order_ids.orphaned_conditional_ids, expected_orphans);
    const bool closed = !c.orphaned.empty();
    if (closed) {
        for (const auto& ids : book_.tracked_order_ids.by_kind) EXPECT_TRUE(ids.empty());
        EXPECT_TRUE(book_.placed_requests.empty());
        EXPECT_EQ(overlay_ids(book_), Ids{"lb"});  // stop and trailing kinds leave the ladder
        EXPECT_EQ(pending_keys(book_), (Ids{"p3", "p4"}));
    } else {
        EXPECT_EQ(overlay_ids(book_), (Ids{"s", "t", "lb"}));
        EXPECT_EQ(pending_keys(book_).size(), 4u);
    }

    if (c.resized_to) {
        ASSERT_EQ(book_.resize_requests.size(), 2u);  // never the limit entry
        EXPECT_EQ(book_.resize_requests[0].order_id, "s");
        EXPECT_EQ(book_.resize_requests[1].order_id, "t");
        for (const auto& r : book_.resize_requests) {
            EXPECT_EQ(r.request.qty, dec(*c.resized_to));
            EXPECT_TRUE(r.request.qty.is_sign_positive());
        }
        EXPECT_EQ(book_.resize_requests[1].request.client_id, "tp-1");
    } else {
        EXPECT_TRUE(book_.resize_requests.empty());
    }
    EXPECT_EQ(book_.position.has_value(), c.after.has_value());
}

INSTANTIATE_TEST_SUITE_P(UserOrders, PositionFollow, ::testing::ValuesIn(position_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlaySync, NoTrackedRequestsNothingToResize) {
    sync(state_with({}, "2"));
    EXPECT_TRUE(book_.resize_requests.empty());
    ASSERT_TRUE(book_.position.has_value());
    EXPECT_EQ(book_.position->amount, dec("2"));
}

// A state that knows nothing is no evidence of a closed position: the stop
// of an open position must survive a stream's start and a disconnect, and
// the position must not look newly opened when the real state returns.
TEST_F(OverlaySync, AnEmptyStateIsNoClosedPosition) {
    book_.tracked_order_ids.of(ConditionalKind::StopLoss) = {"s"};
    book_.placed_requests = {{"s", placed("sl-1")}};
    sync(state_with({order("s", "sl-1", OrderType::StopMarket)}, "2"));
    ASSERT_TRUE(book_.position.has_value());
    ASSERT_EQ(book_.resize_requests.size(), 1u);  // opened: the stop follows the size
    book_.resize_requests.clear();

    EXPECT_EQ(common::position_evidence(UserDataState{}), PositionEvidence::Unknown);
    auto unflagged = state_with({});  // a take's copy whose positions did not change
    unflagged.positions_changed = false;
    sync(unflagged);
    EXPECT_TRUE(book_.tracked_order_ids.orphaned_conditional_ids.empty());
    sync(UserDataState{});  // what a stream publishes before its first snapshot
    EXPECT_TRUE(book_.tracked_order_ids.orphaned_conditional_ids.empty());
    EXPECT_EQ(book_.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"s"});
    ASSERT_TRUE(book_.position.has_value());
    EXPECT_EQ(overlay_ids(book_), Ids{"s"});

    sync(state_with({order("s", "sl-1", OrderType::StopMarket)}, "2"));  // reconnected, same position
    EXPECT_TRUE(book_.resize_requests.empty());
    EXPECT_TRUE(book_.tracked_order_ids.orphaned_conditional_ids.empty());

    // An explicit word that the state knows nothing wins over its content.
    common::sync_order_book_user_orders(book_, state_with({}), PositionEvidence::Unknown, clock_);
    EXPECT_TRUE(book_.tracked_order_ids.orphaned_conditional_ids.empty());

    sync(state_with({}));  // a loaded state without the position: it closed
    EXPECT_EQ(book_.tracked_order_ids.orphaned_conditional_ids, Ids{"s"});
    EXPECT_FALSE(book_.position.has_value());
}

// --- the base balance -----------------------------------------------------------------

TEST_F(OverlaySync, BaseBalanceIsCopiedOrZeroed) {
    auto state = state_with({});
    state.balances.emplace("BTC", Balance{"BTC", dec("1.25"), dec("0.75")});
    sync(state);
    EXPECT_EQ(book_.base_balance_total, dec("2"));
    EXPECT_EQ(book_.base_balance_free, dec("1.25"));

    sync(state_with({}));  // only the quote asset
    EXPECT_TRUE(book_.base_balance_total.is_zero());
    EXPECT_TRUE(book_.base_balance_free.is_zero());
}

// --- the registry forms -------------------------------------------------------------------

class AccountBooks : public ::testing::Test {
protected:
    void SetUp() override { (void)quelt_core::util::data_changed_signal().take(); }

    std::size_t add(std::string symbol, OptText key, std::optional<quelt_core::order_book::SlotState> state) {
        LiveBookEntry entry;
        entry.symbol = std::move(symbol);
        entry.account_key = std::move(key);
        if (state) {
            auto book = btc_book();
            book.symbol_info.symbol = entry.symbol;
            book.position = position("2");
            book.tracked_order_ids.of(ConditionalKind::StopLoss) = {"s"};
            book.placed_requests = {{"s", placed("sl-1")}};
            entry.book->lock().install(std::move(book), *state);
        }
        entries_.push_back(entry);
        registry_.add(std::move(entry));
        return entries_.size() - 1;
    }

    std::optional<LiveOrderBook> copy_of(std::size_t i) {
        auto guard = entries_[i].book->lock();
        return guard.book() ? std::optional(*guard.book()) : std::nullopt;
    }

    bool flagged(std::size_t i) const { return entries_[i].changed->load(); }

    LiveBookRegistry registry_;
    std::vector<LiveBookEntry> entries_;
};

TEST_F(AccountBooks, SyncReachesEveryBookOfTheAccountWhateverItsSymbol) {
    using quelt_core::order_book::SlotState;
    const auto btc = add("BTCUSDT", "key-a", SlotState::Live);
    const auto eth_held = add("ETHUSDT", "key-a", SlotState::Held);
    const auto empty = add("BTCUSDT", "key-a", std::nullopt);
    const auto other = add("BTCUSDT", "key-b", SlotState::Live);
    const auto unkeyed = add("BTCUSDT", std::nullopt, SlotState::Live);

    auto eth_order = order("e1");
    eth_order.symbol = "ETHUSDT";
    common::sync_account_books_user_orders(registry_, state_with({order("b1"), eth_order}, "2"), "key-a");

    EXPECT_EQ(overlay_ids(*copy_of(btc)), Ids{"b1"});
    EXPECT_EQ(overlay_ids(*copy_of(eth_held)), Ids{"e1"});
    EXPECT_TRUE(copy_of(other)->user_orders.empty());
    EXPECT_TRUE(copy_of(unkeyed)->user_orders.empty());
    for (const auto i : {btc, eth_held, empty}) EXPECT_TRUE(flagged(i)) << i;
    for (const auto i : {other, unkeyed}) EXPECT_FALSE(flagged(i)) << i;
    EXPECT_TRUE(quelt_core::util::data_changed_signal().take());
    // The ETH book had a position of 2 that the state does not hold: closed.
    EXPECT_EQ(copy_of(eth_held)->tracked_order_ids.orphaned_conditional_ids, Ids{"s"});
}

TEST_F(AccountBooks, ClearingOnDisconnectEmptiesTheOverlayButOrphansNothing) {
    using quelt_core::order_book::SlotState;
    const auto btc = add("BTCUSDT", "key-a", SlotState::Live);
    common::sync_account_books_user_orders(registry_, state_with({order("b1"), order("s", "sl-1")}, "2"), "key-a");
    ASSERT_EQ(copy_of(btc)->user_orders.size(), 2u);

    common::clear_account_books_user_orders(registry_, "key-a");
    const auto book = *copy_of(btc);
    EXPECT_EQ(overlay_ids(book), Ids{"s"});  // the terminal's own exit order stays shown
    EXPECT_EQ(book.tracked_order_ids.of(ConditionalKind::StopLoss), Ids{"s"});
    EXPECT_TRUE(book.tracked_order_ids.orphaned_conditional_ids.empty());
    ASSERT_TRUE(book.position.has_value());
    EXPECT_EQ(book.position->amount, dec("2"));
    EXPECT_TRUE(flagged(btc));
}

}  // namespace
