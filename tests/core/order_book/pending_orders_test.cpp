// tests/core/order_book/pending_orders_test.cpp
#include "core/order_book/pending_orders.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_book_registry.h"
#include "core/order_book/orders_lifecycle.h"
#include "core/util/data_changed.h"
#include "core/util/log.h"

namespace {

using namespace quelt_core::order_book;
using namespace std::chrono_literals;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::OrderType;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::util::log::ScopedCapture;
using quelt_test::dec;

constexpr std::string_view target = "quelt_core::order_book::orders_lifecycle";

// Both clocks set by hand; the monotonic one may even go back, which a
// manual clock that only advances cannot show.
class TestClock final : public quelt_core::util::Clock {
public:
    quelt_core::util::SteadyTime steady{std::chrono::hours(1)};
    quelt_core::util::SystemTime system{std::chrono::sys_days{std::chrono::year{2026} / 1 / 2}};

    quelt_core::util::SteadyTime steady_now() const override { return steady; }
    quelt_core::util::SystemTime system_now() const override { return system; }
    boost::asio::awaitable<bool> sleep_for(quelt_core::util::Duration) const override { co_return true; }

    void advance(quelt_core::util::Duration d) {
        steady += d;
        system += std::chrono::duration_cast<quelt_core::util::SystemTime::duration>(d);
    }
    UtcTime utc() const { return utc_now(*this); }
};

PendingOrder entry(std::string id, std::optional<std::string> client_id = std::nullopt, bool in_flight = false,
                   bool cancel = false, UtcTime at = {}) {
    PendingOrder e;
    e.order.order_id = std::move(id);
    e.order.client_id = std::move(client_id);
    e.in_flight = in_flight;
    e.cancel = cancel;
    e.added_at = at;
    return e;
}

std::vector<std::string> keys(const std::vector<PendingOrder>& pending) {
    std::vector<std::string> out;
    for (const auto& e : pending) out.push_back(e.order.order_id);
    return out;
}

std::vector<std::string> messages(const ScopedCapture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.events())
        if (e.target == target) out.push_back(e.message);
    return out;
}

// ---- lifetime and expiry -------------------------------------------------

struct LifetimeCase {
    std::string_view name;
    std::optional<std::string> client_id;
    bool in_flight;
    std::chrono::milliseconds age;
    bool alive;
};

const LifetimeCase lifetime_cases[] = {
    {"plain_alive_just_under_two_seconds", std::nullopt, false, 1999ms, true},
    {"plain_gone_at_two_seconds", std::nullopt, false, 2s, false},
    {"in_flight_alive_at_34", std::nullopt, true, 34s, true},
    {"in_flight_fraction_dropped", std::nullopt, true, 34999ms, true},
    {"in_flight_gone_at_35", std::nullopt, true, 35s, false},
    {"stop_loss_stays_a_day", "sl-1", false, 86399s, true},
    {"stop_loss_gone_after_a_day", "sl-1", true, 86400s, false},
    {"limit_sell_tag_is_a_day", "ls-9", false, 3600s, true},
    {"two_characters_are_no_tag", "sl", false, 2s, false},
    {"upper_case_is_no_tag", "SL-1", false, 2s, false},
    {"tag_must_start_the_id", "x-sl-1", false, 2s, false},
    {"stamped_in_the_future_counts_as_new", std::nullopt, false, -10s, true},
};

void PrintTo(const LifetimeCase& c, std::ostream* os) { *os << c.name; }

class PendingLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(PendingLifetime, AliveUntilWholeSecondAgeReachesLifetime) {
    const auto& c = GetParam();
    const UtcTime at{std::chrono::sys_days{std::chrono::year{2026} / 3 / 4}};
    const auto e = entry("id", c.client_id, c.in_flight, false, at);
    EXPECT_EQ(pending_order_alive(e, at + c.age), c.alive);

    std::vector<PendingOrder> list{e};
    prune_expired_pending_orders(list, at + c.age);
    EXPECT_EQ(list.size(), c.alive ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Pending, PendingLifetime, ::testing::ValuesIn(lifetime_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PendingPrune, KeepsOrderOfSurvivors) {
    const UtcTime t0{};
    std::vector<PendingOrder> list{entry("a", std::nullopt, false, false, t0), entry("b", "tp-1", false, false, t0),
                                   entry("c", std::nullopt, true, false, t0), entry("d", std::nullopt, false, true, t0),
                                   entry("e", std::nullopt, false, false, t0 + 2s)};
    prune_expired_pending_orders(list, t0 + 3s);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"b", "c", "e"}));
}

TEST(PendingRemove, RemovesOnlyTheFirstMatch) {
    std::vector<PendingOrder> list{entry("a"), entry("x", "c1"), entry("b"), entry("x", "c2")};
    EXPECT_TRUE(remove_pending_order(list, "x"));
    EXPECT_EQ(keys(list), (std::vector<std::string>{"a", "b", "x"}));
    EXPECT_EQ(list[2].order.client_id, "c2");
    EXPECT_FALSE(remove_pending_order(list, "nope"));
    EXPECT_EQ(list.size(), 3u);
}

TEST(PendingCancelIds, OnlyLiveCancelsCount) {
    const UtcTime t0{};
    std::vector<PendingOrder> list{
        entry("live-cancel", "c1", false, true, t0 + 5s), entry("old-cancel", "c2", false, true, t0),
        entry("placement", "c3", false, false, t0 + 5s), entry("no-client", std::nullopt, true, true, t0)};
    const auto ids = pending_cancel_ids(list, t0 + 6s);
    EXPECT_EQ(ids.order_ids, (std::unordered_set<std::string>{"live-cancel", "no-client"}));
    EXPECT_EQ(ids.client_ids, (std::unordered_set<std::string>{"c1"}));
}

// ---- operations through the registry -------------------------------------

OrderRequest request(std::string client_id = "", std::optional<std::string> price = "100.5") {
    OrderRequest r;
    r.client_id = std::move(client_id);
    r.pair = {"BTC", "USDT"};
    if (price) r.price = dec(*price);
    r.qty = dec("0.25");
    r.side = Side::Sell;
    r.order_type = OrderType::StopLimit;
    r.trigger_price = dec("99");
    r.reduce_only = true;
    return r;
}

AccountOrder open_order(std::string id, std::optional<std::string> client_id = std::nullopt) {
    AccountOrder o;
    o.order_id = std::move(id);
    o.client_id = std::move(client_id);
    o.symbol = "BTCUSDT";
    o.price = dec("100");
    o.qty = dec("1");
    return o;
}

// An adapter's books: two panes showing the account's BTCUSDT book, and
// books that must never be touched: another account, another symbol, no
// account, a held book and an empty slot of the same account and symbol.
class PendingLifecycle : public ::testing::Test {
protected:
    static constexpr std::string_view key = "key-a";

    void SetUp() override {
        matching = {add("BTCUSDT", "key-a"), add("BTCUSDT", "key-a")};
        others = {add("BTCUSDT", "key-b"), add("ETHUSDT", "key-a"), add("BTCUSDT", std::nullopt),
                  add("BTCUSDT", "key-a", SlotState::Held)};
        LiveBookEntry empty;
        empty.symbol = "BTCUSDT";
        empty.account_key = "key-a";
        empty_flag = empty.changed;
        registry_ptr->add(std::move(empty));
        (void)quelt_core::util::data_changed_signal().take();
    }

    std::size_t add(std::string symbol, std::optional<std::string> account, SlotState state = SlotState::Live) {
        LiveBookEntry e;
        e.symbol = std::move(symbol);
        e.account_key = std::move(account);
        e.book->lock().install(quelt_test::new_book(), state);
        e.changed->store(false);
        registry_ptr->add(e);
        entries.push_back(e);
        return entries.size() - 1;
    }

    // Runs `f(book)` on entry `i`'s book under its lock.
    template <class F>
    auto with_book(std::size_t i, F&& f) {
        auto guard = entries[i].book->lock();
        return f(*guard.book());
    }
    std::vector<PendingOrder> pending(std::size_t i) {
        return with_book(i, [](LiveOrderBook& b) { return b.pending_orders; });
    }
    OrderPing ping(std::size_t i) {
        return with_book(i, [](LiveOrderBook& b) { return b.order_ping; });
    }
    void set_pending(std::vector<PendingOrder> list) {
        for (auto i : matching) with_book(i, [&](LiveOrderBook& b) { b.pending_orders = list; });
    }
    void set_user_orders(std::vector<AccountOrder> orders) {
        for (auto i : matching) with_book(i, [&](LiveOrderBook& b) { b.user_orders = orders; });
    }
    void clear_flags() {
        for (auto& e : entries) e.changed->store(false);
        for (auto i : matching) with_book(i, [](LiveOrderBook& b) { b.changed = false; });
        (void)quelt_core::util::data_changed_signal().take();
    }
    // Every matching book is flagged and the interface woken; no other is.
    void expect_published(bool expected) {
        for (auto i : matching) {
            EXPECT_EQ(entries[i].changed->load(), expected) << i;
        }
        for (auto i : others) EXPECT_FALSE(entries[i].changed->load()) << i;
        EXPECT_FALSE(empty_flag->load());
        EXPECT_EQ(quelt_core::util::data_changed_signal().take(), expected);
    }
    void expect_untouched_others() {
        for (auto i : others) {
            EXPECT_TRUE(pending(i).empty()) << i;
        }
    }

    std::shared_ptr<LiveBookRegistry> registry_ptr = std::make_shared<LiveBookRegistry>();
    std::vector<LiveBookEntry> entries;
    std::vector<std::size_t> matching;
    std::vector<std::size_t> others;
    BookChangeFlag empty_flag;
    TestClock clock;
    boost::uuids::uuid local_id = boost::uuids::random_generator()();
    std::string local_text = boost::uuids::to_string(local_id);
};

TEST_F(PendingLifecycle, RegistrationReachesEveryMatchingLiveBook) {
    ScopedCapture capture;
    register_unconfirmed_order({registry_ptr, true}, request("cid-1"), local_id, key, clock);

    EXPECT_EQ(messages(capture), (std::vector<std::string>{"Adding unconfirmed order", "Adding unconfirmed order"}));
    expect_published(true);
    expect_untouched_others();
    for (auto i : matching) {
        const auto list = pending(i);
        ASSERT_EQ(list.size(), 1u);
        const auto& e = list[0];
        EXPECT_EQ(e.order.order_id, local_text);
        EXPECT_EQ(e.order.order_id.size(), 36u);
        EXPECT_EQ(e.order.client_id, "cid-1");
        EXPECT_EQ(e.order.symbol, "BTCUSDT");
        EXPECT_EQ(e.order.side, Side::Sell);
        EXPECT_EQ(e.order.price, dec("100.5"));
        EXPECT_EQ(e.order.qty, dec("0.25"));
        EXPECT_EQ(e.order.order_type, OrderType::StopLimit);
        EXPECT_EQ(e.order.trigger_price, dec("99"));
        EXPECT_TRUE(e.order.reduce_only);
        EXPECT_EQ(e.order.time, clock.utc());
        EXPECT_EQ(e.added_at, clock.utc());
        EXPECT_FALSE(e.in_flight);
        EXPECT_FALSE(e.cancel);
        EXPECT_EQ(e.confirmation, PendingState::Unconfirmed);
        EXPECT_TRUE(with_book(i, [](LiveOrderBook& b) { return b.changed; }));
        EXPECT_EQ(ping(i), (OrderPing{OrderPing::Waiting{local_text, clock.steady}}));
    }
    const auto events = capture.events();
    ASSERT_FALSE(events.empty());
    ASSERT_NE(events[0].field("order"), nullptr);
    EXPECT_NE(events[0].field("order")->find(local_text), std::string::npos);
}

TEST_F(PendingLifecycle, RegistrationVariants) {
    // No price becomes zero, an empty client id is none, and the in-flight
    // form logs its own text.
    ScopedCapture capture;
    add_unconfirmed_order_in_flight({registry_ptr, true}, request("", std::nullopt), local_id, key, clock);
    EXPECT_EQ(messages(capture).front(), "Adding unconfirmed order (in flight)");
    const auto e = pending(matching[0]).at(0);
    EXPECT_TRUE(e.in_flight);
    EXPECT_EQ(e.order.price, dec("0"));
    EXPECT_EQ(e.order.client_id, std::nullopt);

    // A venue symbol that is not base + quote reaches only books of that text.
    clear_flags();
    register_unconfirmed_order_with_symbol({registry_ptr, true}, request(), local_id, key, "ETHUSDT", clock);
    EXPECT_EQ(pending(matching[0]).size(), 1u);
    EXPECT_EQ(pending(others[1]).size(), 1u);
    EXPECT_EQ(pending(others[1])[0].order.symbol, "ETHUSDT");
}

TEST_F(PendingLifecycle, SwitchOffMovesOnlyTheProbe) {
    ScopedCapture capture;
    register_unconfirmed_order({registry_ptr, false}, request(), local_id, key, clock);
    for (auto i : matching) {
        EXPECT_TRUE(pending(i).empty());
        EXPECT_EQ(ping(i), (OrderPing{OrderPing::Waiting{local_text, clock.steady}}));
    }
    expect_published(true);

    set_pending({entry(local_text)});
    clear_flags();
    remove_unconfirmed_order(*registry_ptr, false, std::nullopt, local_text, key);
    remove_unconfirmed_cancel_order(*registry_ptr, false, key, "BTCUSDT", local_text, std::nullopt);
    EXPECT_EQ(pending(matching[0]).size(), 1u);
    expect_published(false);
    EXPECT_TRUE(messages(capture).empty());
}

enum class Resolution { Confirm, Rename, Remove };

struct ResolutionCase {
    std::string_view name;
    Resolution op;
    std::vector<std::string> keys_after;
    std::vector<PendingState> states_after;
    std::vector<std::string> logged;
};

const ResolutionCase resolution_cases[] = {
    {"confirm_marks_only_the_first", Resolution::Confirm, {"x", "y", "x"},
     {PendingState::Confirmed, PendingState::Unconfirmed, PendingState::Unconfirmed},
     {"Marking unconfirmed order as confirmed"}},
    {"rename_renames_every_match", Resolution::Rename, {"v1", "y", "v1"},
     {PendingState::Confirmed, PendingState::Unconfirmed, PendingState::Confirmed},
     {"Renaming unconfirmed order to exchange id"}},
    {"remove_removes_only_the_first", Resolution::Remove, {"y", "x"},
     {PendingState::Unconfirmed, PendingState::Unconfirmed}, {"Removing unconfirmed order"}},
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

class PendingResolution : public PendingLifecycle, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(PendingResolution, ActsOnEveryMatchingBook) {
    const auto& c = GetParam();
    set_pending({entry("x"), entry("y"), entry("x")});
    clear_flags();
    ScopedCapture capture;
    switch (c.op) {
        case Resolution::Confirm:
            mark_unconfirmed_order_confirmed({registry_ptr, true}, "BTCUSDT", "x", key, clock);
            break;
        case Resolution::Rename:
            rename_unconfirmed_order_to_exchange_id({registry_ptr, true}, "BTCUSDT", "x", "v1", key, clock);
            break;
        case Resolution::Remove:
            remove_unconfirmed_order(*registry_ptr, true, "BTCUSDT", "x", key);
            break;
    }
    for (auto i : matching) {
        const auto list = pending(i);
        EXPECT_EQ(keys(list), c.keys_after);
        std::vector<PendingState> states;
        for (const auto& e : list) states.push_back(e.confirmation);
        EXPECT_EQ(states, c.states_after);
        EXPECT_TRUE(with_book(i, [](LiveOrderBook& b) { return b.changed; }));
    }
    expect_published(true);
    std::vector<std::string> logged;
    for (std::size_t i = 0; i < matching.size(); ++i) logged.insert(logged.end(), c.logged.begin(), c.logged.end());
    EXPECT_EQ(messages(capture), logged);

    // An id that names nothing changes no book but still publishes.
    clear_flags();
    mark_unconfirmed_order_confirmed({registry_ptr, true}, "BTCUSDT", "nothing", key, clock);
    rename_unconfirmed_order_to_exchange_id({registry_ptr, true}, "BTCUSDT", "nothing", "v2", key, clock);
    remove_unconfirmed_order(*registry_ptr, true, "BTCUSDT", "nothing", key);
    EXPECT_EQ(keys(pending(matching[0])), c.keys_after);
    EXPECT_FALSE(with_book(matching[0], [](LiveOrderBook& b) { return b.changed; }));
    expect_published(true);
}

INSTANTIATE_TEST_SUITE_P(Pending, PendingResolution, ::testing::ValuesIn(resolution_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingLifecycle, ConfirmKeepsSeenAndRestampsOnlyInFlight) {
    const UtcTime t0 = clock.utc();
    auto seen = entry("a", std::nullopt, true, false, t0);
    seen.confirmation = PendingState::SeenUnconfirmed;
    set_pending({seen, entry("b", std::nullopt, false, false, t0), entry("c", std::nullopt, true, false, t0)});
    const std::size_t other_symbol = others[1];
    with_book(other_symbol, [&](LiveOrderBook& b) { b.pending_orders = {entry("a")}; });
    clock.advance(10s);

    mark_unconfirmed_order_confirmed({registry_ptr, true}, std::nullopt, "a", key, clock);
    mark_unconfirmed_order_confirmed({registry_ptr, true}, std::nullopt, "b", key, clock);
    rename_unconfirmed_order_to_exchange_id({registry_ptr, true}, std::nullopt, "c", "v", key, clock);

    const auto list = pending(matching[0]);
    EXPECT_EQ(list[0].confirmation, PendingState::SeenConfirmed);
    EXPECT_FALSE(list[0].in_flight);
    EXPECT_EQ(list[0].added_at, clock.utc());
    EXPECT_EQ(list[1].confirmation, PendingState::Confirmed);
    EXPECT_EQ(list[1].added_at, t0);
    EXPECT_FALSE(list[2].in_flight);
    EXPECT_EQ(list[2].added_at, clock.utc());
    // Without a symbol, every book of the account is reached.
    EXPECT_EQ(pending(other_symbol).at(0).confirmation, PendingState::Confirmed);

    // The never-in-flight entry is already past its lifetime; the restamped
    // ones live two seconds from the answer.
    auto kept = list;
    prune_expired_pending_orders(kept, clock.utc() + 1s);
    EXPECT_EQ(keys(kept), (std::vector<std::string>{"a", "v"}));
    prune_expired_pending_orders(kept, clock.utc() + 2s);
    EXPECT_TRUE(kept.empty());
}

TEST_F(PendingLifecycle, RenameOfCancelKeepsItsFlags) {
    set_pending({entry("x", std::nullopt, true, true, clock.utc())});
    clock.advance(5s);
    rename_unconfirmed_order_to_exchange_id({registry_ptr, true}, std::nullopt, "x", "v", key, clock);
    const auto e = pending(matching[0]).at(0);
    EXPECT_EQ(e.order.order_id, "v");
    EXPECT_EQ(e.confirmation, PendingState::Unconfirmed);
    EXPECT_TRUE(e.in_flight);
    EXPECT_EQ(e.added_at, clock.utc() - 5s);
}

TEST_F(PendingLifecycle, ProbeMeasuresOnlyTheWaitedReply) {
    register_unconfirmed_order({registry_ptr, false}, request(), local_id, key, clock);
    const auto sent = clock.steady;
    clock.advance(250ms);
    mark_unconfirmed_order_confirmed({registry_ptr, false}, std::nullopt, "other", key, clock);
    EXPECT_EQ(ping(matching[0]), (OrderPing{OrderPing::Waiting{local_text, sent}}));

    rename_unconfirmed_order_to_exchange_id({registry_ptr, false}, std::nullopt, local_text, "v", key, clock);
    EXPECT_EQ(ping(matching[0]), (OrderPing{OrderPing::Measured{250ms, sent}}));

    // A monotonic reading before the send measures zero, not a negative.
    register_unconfirmed_order({registry_ptr, false}, request(), local_id, key, clock);
    const auto resent = clock.steady;
    clock.steady -= 1s;
    mark_unconfirmed_order_confirmed({registry_ptr, false}, std::nullopt, local_text, key, clock);
    EXPECT_EQ(ping(matching[1]), (OrderPing{OrderPing::Measured{quelt_core::util::Duration::zero(), resent}}));
}

TEST_F(PendingLifecycle, CancelsHideNamedOpenOrders) {
    set_user_orders({open_order("1", "c1"), open_order("2"), open_order("3")});
    clear_flags();
    ScopedCapture capture;
    add_unconfirmed_cancel_orders({registry_ptr, true}, key, "BTCUSDT", {"3", "1", "9"}, clock);

    const auto list = pending(matching[1]);
    EXPECT_EQ(keys(list), (std::vector<std::string>{"1", "3"}));  // in overlay order
    for (const auto& e : list) {
        EXPECT_TRUE(e.cancel);
        EXPECT_FALSE(e.in_flight);
        EXPECT_EQ(e.confirmation, PendingState::Unconfirmed);
    }
    EXPECT_EQ(list[0].order, open_order("1", "c1"));
    expect_published(true);
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "Adding unconfirmed cancel orders");
    EXPECT_EQ(*events[0].field("ids"), R"(["3", "1", "9"])");
    // The probe waits on a fresh id that no reply will carry.
    const auto probe = ping(matching[0]);
    const auto* waiting = std::get_if<OrderPing::Waiting>(&probe.state);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->id.size(), 36u);

    // Settled by order id, or by client id; placements with that id stay.
    with_book(matching[0], [](LiveOrderBook& b) { b.pending_orders.push_back(entry("3")); });
    remove_unconfirmed_cancel_order(*registry_ptr, true, key, "BTCUSDT", "3", "c1");
    EXPECT_TRUE(pending(matching[1]).empty());
    EXPECT_EQ(keys(pending(matching[0])), (std::vector<std::string>{"3"}));
    EXPECT_FALSE(pending(matching[0])[0].cancel);
}

TEST_F(PendingLifecycle, CancelOfUnknownIdsLogsAndAddsNothing) {
    set_user_orders({open_order("1")});
    ScopedCapture capture;
    add_unconfirmed_cancel_orders_in_flight({registry_ptr, true}, key, "BTCUSDT", {"7"}, clock);
    EXPECT_EQ(messages(capture), (std::vector<std::string>{"Adding unconfirmed cancel orders (in flight)",
                                                           "Adding unconfirmed cancel orders (in flight)"}));
    EXPECT_TRUE(pending(matching[0]).empty());
}

TEST_F(PendingLifecycle, CancelAllSparesProtectiveExits) {
    set_user_orders({open_order("plain"), open_order("sl", "sl-1"), open_order("tp", "tp-1"),
                     open_order("tr", "tr-1"), open_order("lb", "lb-1"), open_order("ls", "ls-1"),
                     open_order("short", "sl"), open_order("other", "abc")});
    ScopedCapture capture;
    add_all_unconfirmed_cancel_orders(*registry_ptr, true, key, "BTCUSDT", clock);
    EXPECT_EQ(keys(pending(matching[0])), (std::vector<std::string>{"plain", "lb", "ls", "short", "other"}));
    EXPECT_EQ(messages(capture).front(), "Adding all unconfirmed cancel orders (regular only)");
    EXPECT_TRUE(capture.events().front().fields.empty());
    expect_untouched_others();

    // The cancelled orders vanish from the ladder while their cancels live.
    const auto ids = pending_cancel_ids(pending(matching[0]), clock.utc() + 1s);
    EXPECT_EQ(ids.order_ids.size(), 5u);
    EXPECT_EQ(ids.client_ids, (std::unordered_set<std::string>{"lb-1", "ls-1", "sl", "abc"}));
    // The terminal's conditional limit orders keep their cancel for a day.
    EXPECT_EQ(pending_cancel_ids(pending(matching[0]), clock.utc() + 2s).order_ids,
              (std::unordered_set<std::string>{"lb", "ls"}));
}

}  // namespace
