// tests/core/order_book/live_order_book_test.cpp
#include "core/order_book/live_order_book.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/sequence.h"
#include "core/util/data_changed.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::AccountOrder;
using quelt_test::dec;
using quelt_test::level;
using quelt_test::new_book;

struct RowCountCase {
    std::string_view name;
    std::uint64_t max_depth;
    std::uint64_t rows;
};

constexpr RowCountCase row_count_cases[] = {
    {"zero_is_ten", 0, 10},
    {"ten_is_ten", 10, 10},
    {"eleven_kept", 11, 11},
    {"five_hundred_kept", 500, 500},
    {"hand_edited_huge_is_capped", std::numeric_limits<std::uint64_t>::max(), 1000},
};

class BookRowCount : public ::testing::TestWithParam<RowCountCase> {};

TEST_P(BookRowCount, FollowsMaxDepth) {
    const auto book = new_book("1", GetParam().max_depth);
    EXPECT_EQ(book.row_count, GetParam().rows);
    EXPECT_EQ(book.visible_row_count, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Book, BookRowCount, ::testing::ValuesIn(row_count_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewLiveOrderBook, RefusesAPriceStepThatIsNotPositive) {
    for (const char* step : {"0", "0.000", "-0.01"}) {
        const auto book = new_live_order_book(quelt_test::instrument(step), OrderBookConfig{});
        ASSERT_FALSE(book.has_value()) << step;
        EXPECT_EQ(book.error().to_string(), "Precision must be positive");
    }
}

TEST(NewLiveOrderBook, StartsEmptyAndNeverSynced) {
    const auto book = new_book("0.01");
    EXPECT_EQ(book.tick_size, dec("0.01"));
    EXPECT_EQ(book.tick_step, 1u);
    EXPECT_EQ(book.sync_state, BookSyncState::NeverSynced);
    EXPECT_FALSE(book.last_update_id.has_value());
    EXPECT_TRUE(book.bids.empty() && book.asks.empty() && book.grouped_bids.empty() && book.grouped_asks.empty());
    EXPECT_TRUE(book.best_bid.is_zero() && book.best_ask.is_zero());
    EXPECT_TRUE(book.auto_centre);
    EXPECT_FALSE(book.changed);
    EXPECT_FALSE(book.cluster_ring.has_value());
    EXPECT_FALSE(book.stream_counter);
}

TEST(BookSyncStateValues, AreTheStreamContract) {
    EXPECT_EQ(static_cast<int>(BookSyncState::NeverSynced), 255);
    EXPECT_EQ(static_cast<int>(BookSyncState::Synced), 0);
    EXPECT_EQ(static_cast<int>(BookSyncState::FreshSnapshot), 1);
    EXPECT_EQ(static_cast<int>(BookSyncState::GapDetected), 2);
    EXPECT_EQ(static_cast<int>(BookSyncState::ResyncRequested), 3);
}

TEST(ResetOrderBook, StartsTheMarketOverAndKeepsTheUsersState) {
    auto book = new_book("1");
    OrderBookUpdate snapshot{update_sequence::Single{7}, {level("99", "1")}, {level("101", "2")}, true};
    ASSERT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    book.tick_step = 5;
    book.trade_window.emplace_back();
    book.prints->emplace_back();
    const auto prints = book.prints;
    book.pending_orders.emplace_back();
    book.tracked_order_ids.of(ConditionalKind::TakeProfit).push_back("tp-1");
    book.cluster_ring.emplace();
    book.marked_price = dec("100");
    book.stream_counter = std::make_shared<std::atomic<std::uint64_t>>(3);
    book.alert_queue.emplace_back();
    book.last_trade_price = dec("100");
    book.centre_price = dec("100");
    book.auto_centre = false;
    book.visible_row_count = 12;

    reset_order_book(book);

    EXPECT_TRUE(book.bids.empty() && book.asks.empty() && book.grouped_bids.empty() && book.grouped_asks.empty());
    EXPECT_TRUE(book.best_bid.is_zero() && book.best_ask.is_zero());
    EXPECT_EQ(book.sync_state, BookSyncState::NeverSynced);
    EXPECT_FALSE(book.last_update_id.has_value());
    EXPECT_TRUE(book.alert_queue.empty());
    EXPECT_FALSE(book.last_trade_price.has_value());
    EXPECT_FALSE(book.centre_price.has_value());
    EXPECT_TRUE(book.auto_centre);
    EXPECT_FALSE(book.changed);
    EXPECT_EQ(book.visible_row_count, 20u);

    EXPECT_EQ(book.tick_step, 5u);
    EXPECT_EQ(book.trade_window.size(), 1u);
    EXPECT_EQ(book.prints, prints);
    EXPECT_EQ(book.prints->size(), 1u);
    EXPECT_EQ(book.pending_orders.size(), 1u);
    EXPECT_EQ(book.tracked_order_ids.of(ConditionalKind::TakeProfit), std::vector<std::string>{"tp-1"});
    EXPECT_TRUE(book.cluster_ring.has_value());
    EXPECT_EQ(book.marked_price, dec("100"));
    ASSERT_TRUE(book.stream_counter);
    EXPECT_EQ(book.stream_counter->load(), 3u);
}

TEST(NextKeptConditionalOrder, CarriesTrackedOrdersTheVenueDoesNotListYet) {
    TrackedOrderIds tracked;
    tracked.of(ConditionalKind::TakeProfit).push_back("tp-kept");
    tracked.of(ConditionalKind::StopLoss).push_back("sl-listed");
    const auto order = [](std::string id) {
        AccountOrder o;
        o.order_id = std::move(id);
        return o;
    };
    const std::vector<AccountOrder> previous = {order("plain"), order("tp-kept"), order("sl-listed")};
    const std::unordered_set<std::string> new_ids = {"sl-listed", "other"};

    std::vector<std::string> kept;
    auto next = previous.cbegin();
    while (const AccountOrder* o = next_kept_conditional_order(next, previous.cend(), tracked, new_ids)) {
        kept.push_back(o->order_id);
    }
    EXPECT_EQ(kept, std::vector<std::string>{"tp-kept"});
}

TEST(OrderBookSlot, StreamsWriteOnlyIntoALiveBook) {
    const auto slot = OrderBookSlot::make();
    {
        auto guard = slot->lock();
        EXPECT_EQ(guard.state(), SlotState::Empty);
        EXPECT_EQ(guard.book(), nullptr);
        guard.set_held(true);
        EXPECT_EQ(guard.state(), SlotState::Empty);
        guard.install(new_book());
        EXPECT_EQ(guard.state(), SlotState::Live);
        EXPECT_NE(guard.live_book(), nullptr);
        guard.set_held(true);
        EXPECT_EQ(guard.state(), SlotState::Held);
        EXPECT_NE(guard.book(), nullptr);
        EXPECT_EQ(guard.live_book(), nullptr);
        guard.set_held(false);
        EXPECT_NE(guard.live_book(), nullptr);
        const auto taken = guard.take();
        EXPECT_TRUE(taken.has_value());
        EXPECT_EQ(guard.state(), SlotState::Empty);
        EXPECT_EQ(guard.book(), nullptr);
    }
}

TEST(OrderBookSlot, ReleasingTheLastHolderDropsOneReferenceOfSharedValues) {
    auto slot = OrderBookSlot::make();
    auto book = new_book();
    const auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    book.stream_counter = counter;
    const std::weak_ptr<std::vector<TradePrint>> prints = book.prints;
    slot->lock().install(std::move(book));
    EXPECT_EQ(counter.use_count(), 2);
    slot.reset();
    EXPECT_EQ(counter.use_count(), 1);
    EXPECT_TRUE(prints.expired());
}

TEST(PublishBookChange, RaisesTheMarketFlagAndTheInterfaceWake) {
    auto& signal = quelt_core::util::data_changed_signal();
    (void)signal.take();
    const auto flag = make_book_change_flag();
    publish_book_change(flag);
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(signal.take());
}

}  // namespace
