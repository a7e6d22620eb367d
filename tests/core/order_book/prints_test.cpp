// tests/core/order_book/prints_test.cpp
#include "core/order_book/prints.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_order_book.h"

namespace {

using namespace quelt_core::order_book;
using quelt_test::dec;
using quelt_test::new_book;
using quelt_test::text;

struct CompactCase {
    std::string_view name;
    std::string_view value;
    std::uint32_t decimals;
    std::string_view label;
};

constexpr CompactCase compact_cases[] = {
    {"rounds_into_thousands_before_choosing", "999.5", 0, "1.0K"},
    {"below_thousand_uses_decimals", "999.4", 0, "999"},
    {"below_thousand_half_away", "12.345", 2, "12.35"},
    {"below_thousand_not_padded", "3.1", 2, "3.1"},
    {"whole_thousands_not_padded", "2000", 0, "2K"},
    {"one_decimal_of_thousands", "1500", 0, "1.5K"},
    {"keeps_the_rounded_decimal", "1049", 0, "1.0K"},
    {"ten_thousands_drop_decimals", "12345", 0, "12K"},
    {"just_below_a_million_stays_thousands", "999999", 0, "1000K"},
    {"millions_round_half_away", "1250000", 0, "1.3M"},
    {"ten_millions", "10000000", 0, "10M"},
    {"billions", "1000000000", 0, "1B"},
    {"ten_billions_round_half_away", "12500000000", 0, "13B"},
    {"negative_keeps_sign", "-1500", 0, "-1.5K"},
    {"zero", "0", 2, "0"},
    {"trailing_zeros_do_not_show_in_thousands", "2000.000", 0, "2K"},
    {"trailing_zeros_do_not_show_below_thousand", "12.500", 2, "12.5"},
};

class FormatCompactVolume : public ::testing::TestWithParam<CompactCase> {};

TEST_P(FormatCompactVolume, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(format_compact_volume(dec(c.value), c.decimals), c.label);
}

INSTANTIATE_TEST_SUITE_P(Prints, FormatCompactVolume, ::testing::ValuesIn(compact_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SnapCase {
    std::string_view value;
    std::string_view step;
    std::string_view snapped;
};

TEST(SnapToStep, RoundsHalfAwayFromZero) {
    const SnapCase cases[] = {
        {"100.04", "0.1", "100"},   {"100.05", "0.1", "100.1"}, {"100.26", "0.1", "100.3"},
        {"100.25", "0.5", "100.5"}, {"100.24", "0.5", "100"},   {"-2.5", "1", "-3"},
        {"7", "0", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(snap_to_step(dec(c.value), dec(c.step))), c.snapped) << c.value << " by " << c.step;
    }
}

// A book on a 0.1 grid (tick 0.01, ten ticks a row) with a window to rebuild from.
class RebuildPrints : public ::testing::Test {
protected:
    void SetUp() override {
        book_.tick_step = 10;
        book_.settings.trades.min_size_filter = dec("10");
        book_.settings.trades.min_size_keep_gap = dec("20");
        book_.settings.trades.min_value_label = dec("1000");
        book_.settings.trades.print_decimals = 1;
    }

    // Newest first, as the window keeps them.
    void window(std::vector<TradeWindowEntry> entries) {
        book_.trade_window.assign(entries.begin(), entries.end());
    }

    static TradeWindowEntry entry(std::string_view low, std::string_view high, std::string_view volume,
                                  bool sell = false) {
        return {{}, dec(low), dec(high), dec(volume), sell};
    }

    LiveOrderBook book_ = new_book("0.01");
};

TEST_F(RebuildPrints, SnapsRangeToGridAndCountsRows) {
    window({entry("100.04", "100.26", "1500", true), entry("99.95", "99.95", "20")});
    rebuild_trade_prints(book_);

    ASSERT_EQ(book_.prints->size(), 2u);
    const TradePrint& newest = (*book_.prints)[0];
    EXPECT_EQ(text(newest.price), "100.3");
    EXPECT_EQ(newest.rows, 4u);  // 100.0, 100.1, 100.2 and 100.3
    EXPECT_EQ(newest.label, "1.5K");
    EXPECT_TRUE(newest.keep_gap);
    EXPECT_TRUE(newest.show_label);
    EXPECT_TRUE(newest.is_buyer_maker);

    const TradePrint& older = (*book_.prints)[1];
    EXPECT_EQ(text(older.price), "100");  // 99.95 rounds half away from zero
    EXPECT_EQ(older.rows, 1u);
    EXPECT_EQ(older.label, "20");
    EXPECT_TRUE(older.keep_gap);  // equal to the threshold
    EXPECT_FALSE(older.show_label);
}

TEST_F(RebuildPrints, FilterKeepsEqualVolumeAndDropsSmaller) {
    window({entry("101", "101", "9.99"), entry("102", "102", "10"), entry("103", "103", "5")});
    rebuild_trade_prints(book_);

    ASSERT_EQ(book_.prints->size(), 1u);
    EXPECT_EQ(text((*book_.prints)[0].price), "102");
    EXPECT_FALSE((*book_.prints)[0].keep_gap);
}

TEST_F(RebuildPrints, PositionsPointOnePastTheOldestPrintOfAPrice) {
    // Positions 0 to 3, newest first; 100.01 and 99.99 both snap to 100.
    window({entry("100.01", "100.01", "10"), entry("101", "101", "10"), entry("99.99", "99.99", "10"),
            entry("102", "102", "10")});
    rebuild_trade_prints(book_);

    EXPECT_EQ(book_.print_positions.size(), 3u);
    EXPECT_EQ(book_.print_positions.at(dec("100")), 3u);
    EXPECT_EQ(book_.print_positions.at(dec("101")), 2u);
    EXPECT_EQ(book_.print_positions.at(dec("102")), 4u);
}

TEST_F(RebuildPrints, ReplacesTheSharedListSoAPaneKeepsItsCopy) {
    window({entry("101", "101", "10")});
    rebuild_trade_prints(book_);
    const auto taken = book_.prints;

    window({entry("102", "102", "10"), entry("101", "101", "10")});
    rebuild_trade_prints(book_);

    ASSERT_EQ(taken->size(), 1u);
    EXPECT_EQ(book_.prints->size(), 2u);
    EXPECT_NE(taken.get(), book_.prints.get());
}

}  // namespace
