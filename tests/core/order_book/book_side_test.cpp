// tests/core/order_book/book_side_test.cpp
#include "core/order_book/book_side.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"

namespace {

using namespace quelt_core::order_book;
using quelt_test::dec;

// The flat sides against an ordered map under random edits, most of them
// near the top as venues send them: same levels, same order, same best.
TEST(FlatSide, MatchesAnOrderedMapUnderRandomEdits) {
    for (SideKind kind : {SideKind::Bids, SideKind::Asks}) {
        std::mt19937 random(7);
        BookSide side(kind);
        std::map<long, unsigned> model;
        for (int step = 0; step < 20000; ++step) {
            const bool near_top = random() % 4 != 0;
            const long offset = static_cast<long>(random() % (near_top ? 8 : 400));
            const long price = kind == SideKind::Bids ? 1000 - offset : 1000 + offset;
            if (random() % 3 == 0) {
                EXPECT_EQ(side.erase(price), model.erase(price) == 1);
            } else {
                const unsigned q = static_cast<unsigned>(random() % 100 + 1);
                side.set(price, LevelEntry{std::nullopt, quelt_core::util::Decimal(q)});
                model[price] = q;
            }
        }
        std::vector<long> got;
        side.for_each_ascending([&](PriceTicks p, const LevelEntry& e) {
            got.push_back(static_cast<long>(p));
            EXPECT_EQ(e.qty, quelt_core::util::Decimal(model[static_cast<long>(p)]));
        });
        std::vector<long> want;
        for (const auto& [p, q] : model) want.push_back(p);
        EXPECT_EQ(got, want);
        ASSERT_NE(side.best(), nullptr);
        EXPECT_EQ(static_cast<long>(side.best()->price),
                  kind == SideKind::Bids ? model.rbegin()->first : model.begin()->first);
    }
}

// The same against a wandering market: the best price drifts across many
// window widths, levels land far from the top and are removed from the top,
// so levels move between the window and the far list all the time. After
// every edit the side reports the model's best price and size, and every
// price the model holds is found.
TEST(BookSide, FollowsAWanderingMarketThroughWindowAndFarLevels) {
    constexpr long window = static_cast<long>(BookSide::window_ticks);
    for (SideKind kind : {SideKind::Bids, SideKind::Asks}) {
        std::mt19937 random(11);
        BookSide side(kind);
        std::map<long, unsigned> model;
        long mid = 0;
        const auto best_of_model = [&] { return kind == SideKind::Bids ? model.rbegin()->first : model.begin()->first; };
        for (int step = 0; step < 40000; ++step) {
            // The market walks by up to a tenth of a window, now and then.
            if (random() % 50 == 0) mid += static_cast<long>(random() % (window / 5)) - window / 10;
            const int what = static_cast<int>(random() % 8);
            if (what == 0 && !model.empty()) {
                const long top = best_of_model();
                side.pop_best();
                model.erase(top);
            } else if (what <= 2 && !model.empty()) {
                auto it = model.begin();
                std::advance(it, static_cast<long>(random() % model.size()));
                EXPECT_TRUE(side.erase(it->first));
                model.erase(it);
            } else {
                // Mostly near the middle, sometimes several windows away.
                const long spread = random() % 5 == 0 ? 3 * window : 64;
                const long away = static_cast<long>(random() % static_cast<unsigned long>(spread));
                const long price = kind == SideKind::Bids ? mid - away : mid + away;
                const unsigned q = static_cast<unsigned>(random() % 100 + 1);
                side.set(price, LevelEntry{static_cast<std::uint64_t>(step), quelt_core::util::Decimal(q)});
                model[price] = q;
            }
            ASSERT_EQ(side.size(), model.size()) << step;
            if (model.empty()) {
                ASSERT_EQ(side.best(), nullptr);
                continue;
            }
            ASSERT_EQ(static_cast<long>(*side.best_price()), best_of_model()) << step;
        }
        for (const auto& [p, q] : model) {
            const LevelEntry* e = std::as_const(side).find(p);
            ASSERT_NE(e, nullptr) << p;
            EXPECT_EQ(e->qty, quelt_core::util::Decimal(q));
        }
        EXPECT_EQ(std::as_const(side).find(mid + 10 * window), nullptr);
        std::vector<long> got;
        side.for_each_ascending([&](PriceTicks p, const LevelEntry&) { got.push_back(static_cast<long>(p)); });
        std::vector<long> want;
        for (const auto& [p, q] : model) want.push_back(p);
        EXPECT_EQ(got, want);
        std::vector<long> from_best;
        side.for_each_from_best([&](PriceTicks p, const LevelEntry&) {
            from_best.push_back(static_cast<long>(p));
            return true;
        });
        // Best first is descending for bids, ascending for asks.
        if (kind == SideKind::Bids) std::reverse(want.begin(), want.end());
        EXPECT_EQ(from_best, want);
    }
}

struct RowCase {
    std::string_view name;
    long price, width, bid_row, ask_row;
};

constexpr RowCase row_cases[] = {
    {"on_a_row", 200, 20, 200, 200},
    {"inside_a_row", 215, 20, 200, 220},
    {"negative_truncates_toward_zero", -215, 20, -200, -200},
    {"one_tick_rows", 7, 1, 7, 7},
};

class RowPrices : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowPrices, BidsTruncateAsksRoundUp) {
    const auto& c = GetParam();
    EXPECT_EQ(static_cast<long>(bid_row_ticks(c.price, c.width)), c.bid_row);
    EXPECT_EQ(static_cast<long>(ask_row_ticks(c.price, c.width)), c.ask_row);
}

INSTANTIATE_TEST_SUITE_P(Grid, RowPrices, ::testing::ValuesIn(row_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PriceGrid, EqualPricesAreOneKeyAndFinerOnesDoNotFit) {
    const PriceGrid grid{2, 1};
    EXPECT_EQ(grid.to_ticks(dec("1.5")), grid.to_ticks(dec("1.500")));
    EXPECT_EQ(grid.to_ticks(dec("1.5")), PriceTicks{150});
    EXPECT_EQ(grid.to_ticks(dec("-0.07")), PriceTicks{-7});
    EXPECT_FALSE(grid.to_ticks(dec("1.505")).has_value());
    EXPECT_FALSE(grid.to_ticks(dec("79228162514264337593543950335")).has_value());
    EXPECT_EQ(grid.to_price(150).to_string(), "1.50");
    EXPECT_EQ(PriceGrid::places_of(dec("2.5000")), 1u);
}

}  // namespace
