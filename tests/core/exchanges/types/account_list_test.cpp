#include "core/exchanges/types/account_list.h"

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/data_changed.h"

namespace {

using namespace quelt_core::exchanges::types;
using quelt_core::util::Decimal;

// A venue's record: the common part and a marker whose destruction stands
// for the account's stream task being cancelled.
struct TestAccount {
    std::string key;
    UserDataHandles handles = new_user_data_handles();
    std::shared_ptr<int> task = std::make_shared<int>(0);
};

class AccountListTest : public ::testing::Test {
protected:
    // Adds an account and clears the flags its arrival raised.
    std::weak_ptr<int> add(std::string key) {
        TestAccount a{std::move(key)};
        std::weak_ptr<int> task = a.task;
        list.add(std::move(a));
        (void)list.take_accounts_changed();
        return task;
    }

    AccountList<TestAccount> list;
};

TEST_F(AccountListTest, NewAccountIsReportedOnceAndNotConnectedUntilPublished) {
    list.add(TestAccount{"k1"});
    EXPECT_TRUE(list.take_accounts_changed());
    EXPECT_FALSE(list.take_accounts_changed());
    EXPECT_EQ(list.connected_accounts(), (std::vector<std::pair<std::string, bool>>{{"k1", false}}));

    publish_user_data_state(list.account_handles("k1").value(), UserDataState{});
    EXPECT_TRUE(list.take_accounts_changed()) << "a publish raises the account's flag";
    EXPECT_FALSE(list.take_accounts_changed());
    EXPECT_EQ(list.connected_accounts(), (std::vector<std::pair<std::string, bool>>{{"k1", true}}));
}

TEST_F(AccountListTest, HandlesAreSharedWithTheRecordAndMatchedByteForByte) {
    add("Key");
    EXPECT_FALSE(list.account_handles("key").has_value());
    EXPECT_FALSE(list.account_handles("Key ").has_value());
    const auto handles = list.account_handles("Key");
    ASSERT_TRUE(handles.has_value());

    auto state = UserDataState{};
    apply_balance_update(state, Balance{"USDT", Decimal{5}, Decimal{}});
    publish_user_data_state(*handles, std::move(state));
    const auto got = list.take_account_update("Key");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->balances.size(), 1u);
    EXPECT_FALSE(list.take_account_update("Key").has_value());
    EXPECT_FALSE(list.take_account_update("other").has_value());
}

TEST_F(AccountListTest, RemoveAuthRemovesEveryRecordOfTheKeyAndRetiresThem) {
    add("a");
    const auto task1 = add("shared");
    add("b");
    const auto task2 = add("shared");
    add("c");
    std::vector<UserDataHandles> shared;
    list.visit([&](const auto& records) {
        for (const auto& r : records)
            if (r.key == "shared") shared.push_back(r.handles);
    });
    ASSERT_EQ(shared.size(), 2u);
    for (const auto& h : shared) publish_user_data_state(h, UserDataState{});
    (void)list.take_accounts_changed();
    for (const auto& h : shared) h.data_changed->store(false);

    EXPECT_TRUE(list.remove_auth("shared"));
    EXPECT_TRUE(task1.expired() && task2.expired()) << "dropping a record stops its stream";
    for (const auto& h : shared) {
        EXPECT_EQ(h.slot->tag(), ws::SlotTag::Retired);
        EXPECT_TRUE(h.data_changed->load());
        EXPECT_TRUE(h.state_changed->load());
    }
    EXPECT_EQ(list.connected_api_keys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(list.was_removed("shared"));
    EXPECT_FALSE(list.was_removed("a"));
    EXPECT_TRUE(list.take_accounts_changed());
    EXPECT_FALSE(list.take_accounts_changed());

    EXPECT_TRUE(list.remove_auth("unknown")) << "an unknown key still answers true";
    EXPECT_TRUE(list.was_removed("unknown"));
    EXPECT_FALSE(list.take_accounts_changed()) << "removing nothing raises nothing";
}

TEST_F(AccountListTest, AddingAnExistingKeyRetiresTheOldRecord) {
    const auto old_task = add("k");
    const auto old_handles = list.account_handles("k").value();
    publish_user_data_state(old_handles, UserDataState{});
    (void)list.take_accounts_changed();

    list.add_replacing(TestAccount{"k"});
    EXPECT_TRUE(old_task.expired());
    EXPECT_EQ(old_handles.slot->tag(), ws::SlotTag::Retired);
    EXPECT_EQ(list.connected_api_keys(), (std::vector<std::string>{"k"}));
    EXPECT_NE(list.account_handles("k")->slot, old_handles.slot);
    EXPECT_TRUE(list.take_accounts_changed());

    // A late publish through the old handles revives only the old slot.
    publish_user_data_state(old_handles, UserDataState{});
    EXPECT_EQ(list.connected_accounts(), (std::vector<std::pair<std::string, bool>>{{"k", false}}));
}

TEST_F(AccountListTest, TakeNeverWaitsForAHeldSlot) {
    add("k");
    const auto handles = list.account_handles("k").value();
    publish_user_data_state(handles, UserDataState{});

    std::promise<void> holding;
    std::promise<void> release;
    std::thread stream([&] {
        handles.slot->under_lock([&] {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    EXPECT_FALSE(list.take_account_update("k").has_value());
    release.set_value();
    stream.join();
    EXPECT_TRUE(list.take_account_update("k").has_value());
}

// --- Notices.

TEST(NoticeQueueTest, TakesAllOldestFirstThenNothing) {
    NoticeQueue queue;
    auto& signal = quelt_core::util::data_changed_signal();
    (void)signal.take();
    queue.put(Notice{-2019, "Insufficient margin"});
    EXPECT_TRUE(signal.take()) << "a queued notice wakes the interface";
    queue.put(Notice{.text = "Order refused"});
    EXPECT_EQ(queue.take(), (std::vector<Notice>{{-2019, "Insufficient margin"}, {-1, "Order refused"}}));
    EXPECT_TRUE(queue.take().empty());
}

TEST(NoticeQueueTest, DrainIgnoresTheFlag) {
    NoticeQueue queue;
    queue.put(Notice{7, "a"});
    EXPECT_EQ(queue.drain(), (std::vector<Notice>{{7, "a"}}));
    EXPECT_TRUE(queue.take().empty()) << "the flag is left raised but the queue is empty";
}

// --- Tickers.

using Tickers = TickerSlot<int>;

TEST(TickerSlotTest, TryTakeMovesTheMapOutOnceAndLeavesAnEmptyOne) {
    Tickers slot;
    EXPECT_EQ(slot.try_take(), Tickers::Map{}) << "nothing raised";
    slot.write([](auto&) {});
    EXPECT_EQ(slot.try_take(), std::nullopt) << "raised but no map was ever written";
    slot.write([](auto& map) { map.emplace()["BTCUSDT"] = 1; });
    EXPECT_EQ(slot.try_take(), (Tickers::Map{{"BTCUSDT", 1}}));
    EXPECT_EQ(slot.try_take(), Tickers::Map{});
    EXPECT_EQ(slot.copy(), Tickers::Map{}) << "an empty map stays behind";
}

TEST(TickerSlotTest, TryTakeLeavesTheFlagForTheNextTickWhenHeld) {
    Tickers slot;
    std::promise<void> holding;
    std::promise<void> release;
    std::thread stream([&] {
        slot.write([&](auto& map) {
            map.emplace()["ETHUSDT"] = 2;
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    EXPECT_EQ(slot.try_take(), Tickers::Map{});
    release.set_value();
    stream.join();
    EXPECT_EQ(slot.try_take(), (Tickers::Map{{"ETHUSDT", 2}}));
}

TEST(TickerSlotTest, TakeWaitingAndCopy) {
    Tickers slot;
    EXPECT_EQ(slot.take_waiting(), Tickers::Map{});
    slot.write([](auto& map) { map.emplace()["A"] = 3; });
    EXPECT_EQ(slot.copy(), (Tickers::Map{{"A", 3}}));
    EXPECT_EQ(slot.copy(), (Tickers::Map{{"A", 3}})) << "a copy leaves the map in place";
    EXPECT_EQ(slot.take_waiting(), (Tickers::Map{{"A", 3}}));
    EXPECT_EQ(slot.take_waiting(), Tickers::Map{});
}

}  // namespace
