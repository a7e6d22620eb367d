// tests/terminal/pane_content_test.cpp
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/order_book/tape.h"
#include "core/order_book/book_test_support.h"
#include "terminal/gui/app/pane_content.h"

namespace {

namespace ob = quelt_core::order_book;
using namespace quelt_terminal::gui::app;
using quelt_test::dec;
using quelt_test::instrument;
using quelt_test::level;
using quelt_test::text;

ob::OrderBookUpdate cached_levels() {
    ob::OrderBookUpdate update;
    update.sequence = ob::update_sequence::Single{42};
    update.bids = {level("99", "1"), level("98", "2"), level("95", "3")};
    update.asks = {level("101", "1"), level("104", "2")};
    return update;
}

TEST(OrderBookPaneContent, TheCacheSeedsALiveBookAndWakesTheInterface) {
    auto slot = ob::OrderBookSlot::make();
    auto flag = ob::make_book_change_flag();
    auto pane = create_order_book_pane_content(instrument(), {}, cached_levels(), slot, flag);
    ASSERT_TRUE(pane) << pane.error().to_string();
    EXPECT_TRUE(flag->load());

    auto guard = slot->lock();
    ASSERT_EQ(guard.state(), ob::SlotState::Live);
    const ob::LiveOrderBook& book = *guard.book();
    EXPECT_EQ(text(book.best_bid), "99");
    EXPECT_EQ(text(book.best_ask), "101");
    // Laid down as a snapshot without ids: the stream's first message
    // decides the sequence, not the cache.
    EXPECT_FALSE(book.last_update_id.has_value());
}

TEST(OrderBookPaneContent, AnInstrumentWithoutPriceStepGetsNoPane) {
    auto slot = ob::OrderBookSlot::make();
    auto flag = ob::make_book_change_flag();
    auto pane = create_order_book_pane_content(instrument("0"), {}, std::nullopt, slot, flag);
    ASSERT_FALSE(pane);
    EXPECT_EQ(pane.error().to_string(), "Precision must be positive");
    EXPECT_EQ(slot->lock().state(), ob::SlotState::Empty);
    EXPECT_FALSE(flag->load());
}

TEST(OrderBookPaneContent, ACrossedCacheLeavesAnEmptyBookRatherThanNoPane) {
    ob::OrderBookUpdate broken;
    broken.bids = {level("100", "1")};  // no asks: the snapshot cannot stand
    auto slot = ob::OrderBookSlot::make();
    auto pane = create_order_book_pane_content(instrument(), {}, broken, slot, ob::make_book_change_flag());
    ASSERT_TRUE(pane);
    auto guard = slot->lock();
    ASSERT_NE(guard.book(), nullptr);
    EXPECT_TRUE(guard.book()->bids.empty());
}

struct DepthCase {
    const char* name;
    std::uint64_t max_depth;
    std::uint64_t visible_before;
    std::uint64_t rows;
    std::uint64_t visible;
};

const DepthCase depth_cases[] = {
    {"deeper", 200, 40, 200, 40},
    {"shallower_than_visible", 30, 40, 30, 30},
    {"ten_or_less_is_ten", 3, 40, 10, 10},
    {"hand_edited_huge_is_bounded", std::numeric_limits<std::uint64_t>::max(), 40, 1000, 40},
};

class PaneSettings : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PaneSettings, RowsFollowTheDepthAndTheBookIsMarkedForRebuild) {
    const auto& c = GetParam();
    auto slot = ob::OrderBookSlot::make();
    auto flag = ob::make_book_change_flag();
    auto pane = create_order_book_pane_content(instrument(), {}, std::nullopt, slot, flag);
    ASSERT_TRUE(pane);
    {
        auto guard = slot->lock();
        guard.book()->visible_row_count = c.visible_before;
        guard.book()->changed = false;
        guard.book()->prints_changed = false;
    }
    flag->store(false);

    ob::OrderBookConfig settings;
    settings.max_depth = c.max_depth;
    apply_order_book_pane_settings(*pane, settings);

    EXPECT_EQ(pane->settings.max_depth, c.max_depth);
    EXPECT_TRUE(flag->load());
    auto guard = slot->lock();
    const auto& book = *guard.book();
    EXPECT_EQ(book.settings.max_depth, c.max_depth);
    EXPECT_EQ(book.row_count, c.rows);
    EXPECT_EQ(book.visible_row_count, c.visible);
    EXPECT_TRUE(book.changed);
    EXPECT_TRUE(book.prints_changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneSettings, ::testing::ValuesIn(depth_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaneSettings, AnEmptySlotTakesOnlyThePaneSettings) {
    OrderBookPane pane;
    pane.slot = ob::OrderBookSlot::make();
    pane.changed = ob::make_book_change_flag();
    ob::OrderBookConfig settings;
    settings.max_depth = 77;
    apply_order_book_pane_settings(pane, settings);
    EXPECT_EQ(pane.settings.max_depth, 77u);
    EXPECT_FALSE(pane.changed->load());
}

TEST(ClusterTickStep, StepsAreBoundedAndRegroupTheRows) {
    auto book = quelt_test::new_book();
    ASSERT_TRUE(ob::apply_order_book_snapshot(book, cached_levels()));
    EXPECT_EQ(text(book.grouped_best_bid), "99");

    set_cluster_tick_step(book, 5);
    EXPECT_EQ(book.tick_step, 5u);
    // Bids round down to their row and asks up.
    EXPECT_EQ(text(book.grouped_best_bid), "95");
    EXPECT_EQ(text(book.grouped_best_ask), "105");
    EXPECT_EQ(quelt_test::prices_of(book, book.grouped_bids), (std::vector<std::string>{"95"}));
    EXPECT_EQ(text(book.grouped_bids.find(*book.price_grid.to_ticks(dec("95")))->total), "6");

    set_cluster_tick_step(book, 0);
    EXPECT_EQ(book.tick_step, 1u);
    EXPECT_EQ(quelt_test::prices_of(book, ob::grouped_rows(book, ob::SideKind::Bids)),
              (std::vector<std::string>{"95", "98", "99"}));

    set_cluster_tick_step(book, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(book.tick_step, 1'000'000'000u);
}

TEST(ClusterView, ARedrawRebuildsFromALiveBookAndAlwaysDropsTheCache) {
    auto slot = ob::OrderBookSlot::make();
    auto flag = ob::make_book_change_flag();
    auto book = quelt_test::new_book();
    book.cluster_ring = ob::make_cluster_ring(book.symbol_info, {});
    book.cluster_ring->view_stale = true;
    slot->lock().install(std::move(book), ob::SlotState::Held);

    ChartPane pane{slot, flag, std::nullopt, true};
    rebuild_cluster_view_and_clear_cache(pane);
    EXPECT_FALSE(pane.drawing_cache_valid);
    EXPECT_FALSE(pane.cluster_view.has_value()) << "a held book is not read";
    EXPECT_FALSE(flag->load());

    slot->lock().set_held(false);
    pane.drawing_cache_valid = true;
    rebuild_cluster_view_and_clear_cache(pane);
    EXPECT_FALSE(pane.drawing_cache_valid);
    EXPECT_TRUE(pane.cluster_view.has_value());
    EXPECT_TRUE(flag->load());
}

}  // namespace
