// tests/core/order_book/sequence_test.cpp
#include "core/order_book/sequence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/util/log.h"

namespace {

using namespace quelt_core::order_book;
using namespace quelt_core::order_book::update_sequence;
using quelt_core::util::log::CapturedEvent;
using quelt_core::util::log::ScopedCapture;
using quelt_test::dec;
using quelt_test::level;
using quelt_test::new_book;
using quelt_test::prices_of;
using quelt_test::text;
using Strings = std::vector<std::string>;

constexpr std::string_view sequence_target = "quelt_core::order_book::sequence";

std::vector<CapturedEvent> sequence_events(const ScopedCapture& capture) {
    std::vector<CapturedEvent> out;
    for (auto& e : capture.events()) {
        if (e.target == sequence_target) out.push_back(e);
    }
    return out;
}

// Bids 97..99 and asks 101..103 from a snapshot without ids.
LiveOrderBook filled_book() {
    auto book = new_book("1");
    const OrderBookUpdate snapshot{Unsequenced{},
                                   {level("97", "1"), level("98", "1"), level("99", "1")},
                                   {level("101", "1"), level("102", "1"), level("103", "1")},
                                   true};
    EXPECT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    return book;
}

OrderBookUpdate change(UpdateSequence sequence, std::vector<BookLevel> bids, std::vector<BookLevel> asks = {}) {
    return {sequence, std::move(bids), std::move(asks), false};
}

// Each case starts from a book at id `start_id` in `start_state` and sends
// one update that sets bid 98 to 5.
struct IdCase {
    std::string_view name;
    BookSyncState start_state;
    std::uint64_t start_id;
    UpdateSequence sequence;
    bool applied;
    std::optional<std::uint64_t> last_id;
    BookSyncState state;
    std::string_view log_message;  // empty: no line
};

const IdCase id_cases[] = {
    {"single_outdated", BookSyncState::Synced, 100, Single{100}, false, 100, BookSyncState::Synced,
     "Websocket update is outdated"},
    {"single_next", BookSyncState::Synced, 100, Single{101}, true, 101, BookSyncState::Synced, ""},
    {"single_gap_applies_and_keeps_id", BookSyncState::Synced, 100, Single{103}, true, 100,
     BookSyncState::GapDetected, "Websocket update is invalid"},
    {"range_overlap_applies", BookSyncState::Synced, 100, Range{95, 105}, true, 105, BookSyncState::Synced, ""},
    {"range_gap", BookSyncState::Synced, 100, Range{102, 110}, true, 100, BookSyncState::GapDetected,
     "Websocket update is invalid"},
    {"range_outdated", BookSyncState::Synced, 100, Range{90, 100}, false, 100, BookSyncState::Synced,
     "Websocket update is outdated"},
    {"chained_follows_prev_last", BookSyncState::Synced, 100, Chained{1, 110, 100}, true, 110,
     BookSyncState::Synced, ""},
    {"chained_gap_ignores_first", BookSyncState::Synced, 100, Chained{101, 120, 111}, true, 100,
     BookSyncState::GapDetected, "Websocket update is invalid"},
    {"chained_outdated", BookSyncState::Synced, 100, Chained{1, 100, 99}, false, 100, BookSyncState::Synced,
     "Websocket update is outdated"},
    {"unsequenced_clears_id", BookSyncState::Synced, 100, Unsequenced{}, true, std::nullopt,
     BookSyncState::Synced, ""},
    {"id_zero_is_unchecked", BookSyncState::Synced, 0, Single{5}, true, 5, BookSyncState::Synced, ""},
    {"fresh_snapshot_gap_is_silent", BookSyncState::FreshSnapshot, 100, Single{150}, true, 150,
     BookSyncState::Synced, ""},
    {"fresh_snapshot_outdated_still_skipped", BookSyncState::FreshSnapshot, 100, Single{90}, false, 100,
     BookSyncState::FreshSnapshot, "Websocket update is outdated"},
    {"gap_detected_keeps_following", BookSyncState::GapDetected, 100, Single{150}, true, 150,
     BookSyncState::GapDetected, ""},
    {"resync_requested_stays", BookSyncState::ResyncRequested, 100, Single{150}, true, 150,
     BookSyncState::ResyncRequested, ""},
    {"never_synced_stays", BookSyncState::NeverSynced, 100, Range{200, 300}, true, 300,
     BookSyncState::NeverSynced, ""},
    {"max_id_has_no_follower", BookSyncState::Synced, UINT64_MAX, Single{0}, false, UINT64_MAX,
     BookSyncState::Synced, "Websocket update is outdated"},
};

class UpdateIdRules : public ::testing::TestWithParam<IdCase> {};

TEST_P(UpdateIdRules, AppliesSkipsOrMarksAGap) {
    const auto& c = GetParam();
    auto book = filled_book();
    book.last_update_id = c.start_id;
    book.sync_state = c.start_state;
    book.changed = false;
    ScopedCapture capture;

    ASSERT_TRUE(apply_order_book_update(book, change(c.sequence, {level("98", "5")})).has_value());

    const LevelEntry* entry = book.bids.find(98);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(text(entry->qty), c.applied ? "5" : "1");
    EXPECT_EQ(book.changed, c.applied);
    EXPECT_EQ(book.last_update_id, c.last_id);
    EXPECT_EQ(book.sync_state, c.state);
    const auto events = sequence_events(capture);
    if (c.log_message.empty()) {
        EXPECT_TRUE(events.empty()) << events.front().message;
    } else {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.log_message);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequence, UpdateIdRules, ::testing::ValuesIn(id_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateIdWalk, GapIsLoggedOnceAndTheStreamIsFollowedAfterIt) {
    auto book = filled_book();
    book.last_update_id = 100;
    book.sync_state = BookSyncState::Synced;
    ScopedCapture capture;

    for (std::uint64_t id : {100u, 101u, 103u, 104u}) {
        ASSERT_TRUE(apply_order_book_update(book, change(Single{id}, {level("98", std::to_string(id))})));
    }

    EXPECT_EQ(book.last_update_id, 104u);
    EXPECT_EQ(text(book.bids.find(98)->qty), "104");
    EXPECT_EQ(book.sync_state, BookSyncState::GapDetected);
    const auto events = sequence_events(capture);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "Websocket update is outdated");
    EXPECT_EQ(events[0].level, quelt_core::util::log::Level::warn);
    EXPECT_EQ(events[1].message, "Websocket update is invalid");
    EXPECT_EQ(events[1].level, quelt_core::util::log::Level::error);
    ASSERT_NE(events[1].field("last_id"), nullptr);
    EXPECT_EQ(*events[1].field("last_id"), "101");
    ASSERT_NE(events[1].field("event_id"), nullptr);
    EXPECT_EQ(*events[1].field("event_id"), "103");
}

// A book filled without ids, then updates 48 to 60, each setting its own bid
// price 100 + (id - 48): the levels carry ids 48 to 60.
LiveOrderBook book_with_update_ids() {
    auto book = new_book("1");
    const OrderBookUpdate snapshot{Unsequenced{}, {level("10", "1")}, {level("200", "1"), level("201", "1")}, true};
    EXPECT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    for (std::uint64_t id = 48; id <= 60; ++id) {
        EXPECT_TRUE(apply_order_book_update(book, change(Single{id}, {level(std::to_string(52 + id), "1")})));
    }
    EXPECT_EQ(book.sync_state, BookSyncState::Synced);
    return book;
}

struct SnapshotCase {
    std::string_view name;
    UpdateSequence sequence;
    Strings bids;
    std::optional<std::uint64_t> last_id;
    BookSyncState state;
    std::string_view log_message;
};

const SnapshotCase snapshot_cases[] = {
    {"newer_levels_replayed",
     Single{50},
     {"90", "103", "104", "105", "106", "107", "108", "109", "110", "111", "112"},
     60,
     BookSyncState::Synced,
     ""},
    {"older_than_every_level", Single{40}, {"90"}, 40, BookSyncState::GapDetected, "Orderbook is outdated"},
    {"without_id_over_levels_with_ids", Unsequenced{}, {"90"}, std::nullopt, BookSyncState::GapDetected,
     "Orderbook is outdated"},
    {"newer_than_every_level", Range{55, 70}, {"90"}, 70, BookSyncState::Synced, ""},
};

class SnapshotSequencing : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotSequencing, ReplaysOnlyNewerLevels) {
    const auto& c = GetParam();
    auto book = book_with_update_ids();
    ScopedCapture capture;

    const OrderBookUpdate snapshot{c.sequence, {level("90", "1")}, {level("210", "1")}, true};
    ASSERT_TRUE(apply_order_book_update(book, snapshot).has_value());

    EXPECT_EQ(prices_of(book, book.bids), c.bids);
    EXPECT_EQ(prices_of(book, book.asks), Strings{"210"});
    EXPECT_EQ(text(book.best_bid), c.bids.back());
    EXPECT_EQ(text(book.best_ask), "210");
    EXPECT_EQ(book.last_update_id, c.last_id);
    EXPECT_EQ(book.sync_state, c.state);
    const auto events = sequence_events(capture);
    if (c.log_message.empty()) {
        EXPECT_TRUE(events.empty());
    } else {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.log_message);
    }
    // Replayed levels keep the id of the update that set them.
    if (const LevelEntry* replayed = book.bids.find(112)) {
        EXPECT_EQ(replayed->update_id, 60u);
    }
    EXPECT_EQ(book.bids.find(90)->update_id, quelt_core::order_book::message_id(c.sequence));
}

INSTANTIATE_TEST_SUITE_P(Sequence, SnapshotSequencing, ::testing::ValuesIn(snapshot_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotRules, FreshSnapshotLetsTheFirstFollowerThroughSilently) {
    auto book = new_book("1");
    const OrderBookUpdate snapshot{Single{500}, {level("99", "1")}, {level("101", "1")}, true};
    ASSERT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    EXPECT_EQ(book.sync_state, BookSyncState::FreshSnapshot);
    EXPECT_EQ(book.last_update_id, 500u);
    ScopedCapture capture;

    ASSERT_TRUE(apply_order_book_update(book, change(Single{900}, {level("98", "1")})).has_value());

    EXPECT_EQ(book.sync_state, BookSyncState::Synced);
    EXPECT_EQ(book.last_update_id, 900u);
    EXPECT_TRUE(sequence_events(capture).empty());
}

TEST(SnapshotRules, KeepsTheLastOfARepeatedPriceAndBestPricesOfEmptyLevels) {
    auto book = new_book("0.1");
    const OrderBookUpdate snapshot{Unsequenced{},
                                   {level("99.5", "0"), level("98", "1"), level("97", "2"), level("98", "3")},
                                   {level("101", "1"), level("100.5", "0")},
                                   true};
    ASSERT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    EXPECT_EQ(prices_of(book, book.bids), (Strings{"97", "98"}));
    EXPECT_EQ(text(book.bids.find(980)->qty), "3");
    EXPECT_EQ(prices_of(book, book.asks), Strings{"101"});
    // The best prices are the snapshot's extremes, whatever their quantity.
    EXPECT_EQ(text(book.best_bid), "99.5");
    EXPECT_EQ(text(book.best_ask), "100.5");
}

TEST(SnapshotRules, RefusesASnapshotWithAnEmptySideAndLeavesTheBook) {
    auto book = quelt_test::new_book("1");
    const OrderBookUpdate first{Single{5}, {level("99", "1")}, {level("101", "1")}, true};
    ASSERT_TRUE(apply_order_book_snapshot(book, first).has_value());

    const OrderBookUpdate no_bids{Single{9}, {}, {level("120", "1")}, true};
    const OrderBookUpdate no_asks{Single{9}, {level("80", "1")}, {}, true};
    const auto r1 = apply_order_book_snapshot(book, no_bids);
    const auto r2 = apply_order_book_update(book, no_asks);
    ASSERT_FALSE(r1.has_value());
    ASSERT_FALSE(r2.has_value());
    EXPECT_EQ(r1.error().to_string(), "Bids aren't found in orderbook snapshot");
    EXPECT_EQ(r2.error().to_string(), "Asks aren't found in orderbook snapshot");
    EXPECT_EQ(prices_of(book, book.bids), Strings{"99"});
    EXPECT_EQ(prices_of(book, book.asks), Strings{"101"});
    EXPECT_EQ(book.last_update_id, 5u);
    EXPECT_EQ(book.sync_state, BookSyncState::FreshSnapshot);
}

TEST(SnapshotRules, AFailedReplayMarksTheBookForANewSnapshot) {
    auto book = new_book("1");
    ASSERT_TRUE(apply_order_book_snapshot(book, {Unsequenced{}, {level("100", "1")}, {level("400", "1")}, true}));
    ASSERT_TRUE(apply_order_book_update(book, change(Single{45}, {level("150", "1")})));
    ASSERT_TRUE(apply_order_book_update(book, change(Range{46, 60}, {level("300", "1")})));

    // The newer bid at 300 crosses the snapshot's only ask.
    const auto r = apply_order_book_snapshot(book, {Single{50}, {level("100", "1")}, {level("200", "1")}, true});

    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Asks aren't found in the orderbook");
    EXPECT_EQ(book.sync_state, BookSyncState::GapDetected);
}

// Crossing levels on the other side are removed up to the new best price.
struct UncrossCase {
    std::string_view name;
    bool bid;
    std::string_view price;
    Strings bids;
    Strings asks;
    std::string_view best_bid;
    std::string_view best_ask;
};

const UncrossCase uncross_cases[] = {
    {"bid_through_asks", true, "105", {"94", "97", "99", "105"}, {"106"}, "105", "106"},
    {"bid_at_an_ask", true, "103", {"94", "97", "99", "103"}, {"106"}, "103", "106"},
    {"ask_through_bids", false, "95", {"94"}, {"95", "101", "103", "106"}, "94", "95"},
    {"bid_inside_spread", true, "100", {"94", "97", "99", "100"}, {"101", "103", "106"}, "100", "101"},
};

class Uncrossing : public ::testing::TestWithParam<UncrossCase> {};

TEST_P(Uncrossing, RemovesOnlyTheCrossedLevels) {
    const auto& c = GetParam();
    auto book = new_book("1");
    ASSERT_TRUE(apply_order_book_snapshot(
        book, {Unsequenced{}, {level("94", "1"), level("97", "1"), level("99", "1")},
               {level("101", "1"), level("103", "1"), level("106", "1")}, true}));

    const auto r = c.bid ? apply_bid_level(book, level(c.price, "2"), 7) : apply_ask_level(book, level(c.price, "2"), 7);

    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(prices_of(book, book.bids), c.bids);
    EXPECT_EQ(prices_of(book, book.asks), c.asks);
    EXPECT_EQ(prices_of(book, grouped_rows(book, SideKind::Bids)), c.bids);
    EXPECT_EQ(prices_of(book, grouped_rows(book, SideKind::Asks)), c.asks);
    EXPECT_EQ(text(book.best_bid), c.best_bid);
    EXPECT_EQ(text(book.best_ask), c.best_ask);
    EXPECT_EQ(text(book.grouped_best_bid), c.best_bid);
    EXPECT_EQ(text(book.grouped_best_ask), c.best_ask);
}

INSTANTIATE_TEST_SUITE_P(Sequence, Uncrossing, ::testing::ValuesIn(uncross_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelErrors, RemovingTheOnlyBidFailsAndMarksTheBook) {
    auto book = new_book("1");
    ASSERT_TRUE(apply_order_book_snapshot(book, {Single{10}, {level("99", "1")}, {level("101", "1")}, true}));
    ASSERT_TRUE(apply_order_book_update(book, change(Single{11}, {level("98", "1")})));
    book.changed = false;

    const auto r = apply_order_book_update(
        book, change(Single{12}, {level("99", "0"), level("98", "0"), level("97", "4")}, {level("102", "1")}));

    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Bids aren't found in the orderbook");
    EXPECT_TRUE(book.bids.empty());
    EXPECT_EQ(text(book.best_bid), "98");
    // Nothing after the failing level was applied and the derived step did not run.
    EXPECT_EQ(book.asks.find(102), nullptr);
    EXPECT_FALSE(book.changed);
    EXPECT_EQ(book.sync_state, BookSyncState::GapDetected);
}

TEST(LevelErrors, AFreshBookNeedsASnapshotFirst) {
    auto book = new_book("1");
    const auto bid = apply_bid_level(book, level("100", "1"), std::nullopt);
    ASSERT_FALSE(bid.has_value());
    EXPECT_EQ(bid.error().to_string(), "Asks aren't found in the orderbook");

    ASSERT_TRUE(apply_ask_level(book, level("101", "1"), std::nullopt).has_value());
    EXPECT_TRUE(book.best_ask.is_zero());
    EXPECT_EQ(prices_of(book, book.asks), Strings{"101"});
}

TEST(LevelErrors, APriceBeyondTheBooksRangeIsRefusedWithoutChange) {
    auto book = new_book("0.01");
    ASSERT_TRUE(apply_order_book_snapshot(book, {Unsequenced{}, {level("99", "1")}, {level("101", "1")}, true}));

    const auto r = apply_ask_level(book, level("79228162514264337593543950335", "1"), std::nullopt);

    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Price is out of the order book's range");
    EXPECT_EQ(prices_of(book, book.asks), Strings{"101"});
    EXPECT_EQ(book.price_grid.places, 2u);
}

TEST(LevelValues, QuantitiesAreNormalisedAndPricesMatchByValue) {
    auto book = new_book("0.01");
    ASSERT_TRUE(apply_order_book_snapshot(book, {Unsequenced{}, {level("1.40", "1")}, {level("2", "1")}, true}));

    ASSERT_TRUE(apply_bid_level(book, level("1.50", "1.2500"), 3).has_value());
    EXPECT_EQ(book.bids.find(150)->qty.to_string(), "1.25");
    EXPECT_EQ(book.bids.find(150)->update_id, 3u);
    ASSERT_TRUE(apply_bid_level(book, level("1.5", "0"), 4).has_value());
    EXPECT_EQ(prices_of(book, book.bids), Strings{"1.4"});
    EXPECT_EQ(text(book.best_bid), "1.4");
}

TEST(LevelValues, AFinerPriceThanTheStepKeepsOrderAndExactness) {
    auto book = new_book("0.1");
    ASSERT_TRUE(apply_order_book_snapshot(book, {Unsequenced{}, {level("1.2", "1")}, {level("1.5", "1")}, true}));

    ASSERT_TRUE(apply_bid_level(book, level("1.25", "1"), std::nullopt).has_value());
    ASSERT_TRUE(apply_ask_level(book, level("1.255", "1"), std::nullopt).has_value());

    EXPECT_EQ(prices_of(book, book.bids), (Strings{"1.2", "1.25"}));
    EXPECT_EQ(prices_of(book, book.asks), (Strings{"1.255", "1.5"}));
    EXPECT_EQ(text(book.best_bid), "1.25");
    EXPECT_EQ(text(book.best_ask), "1.255");
}

TEST(GroupedRows, BidsTruncateAsksRoundUpAndTotalsFollowTheRow) {
    auto book = new_book("0.5");
    book.tick_step = 4;  // rows of 2.0
    ASSERT_TRUE(apply_order_book_snapshot(
        book, {Unsequenced{}, {level("95", "1"), level("96.5", "2"), level("97.5", "3")},
               {level("100.5", "1"), level("101", "2"), level("103", "4")}, true}));

    EXPECT_EQ(prices_of(book, book.grouped_bids), (Strings{"94", "96"}));
    EXPECT_EQ(prices_of(book, book.grouped_asks), (Strings{"102", "104"}));
    EXPECT_EQ(text(book.grouped_bids.find(960)->total), "5");
    EXPECT_EQ(text(book.grouped_asks.find(1020)->total), "3");
    EXPECT_EQ(text(book.grouped_best_bid), "96");
    EXPECT_EQ(text(book.grouped_best_ask), "102");

    ASSERT_TRUE(apply_bid_level(book, level("96.5", "0"), std::nullopt).has_value());
    EXPECT_EQ(text(book.grouped_bids.find(960)->total), "3");
    ASSERT_TRUE(apply_bid_level(book, level("97.5", "0"), std::nullopt).has_value());
    EXPECT_EQ(prices_of(book, book.grouped_bids), Strings{"94"});
    EXPECT_EQ(text(book.grouped_best_bid), "94");
}

}  // namespace
