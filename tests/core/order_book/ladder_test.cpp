// tests/core/order_book/ladder_test.cpp
#include "core/order_book/ladder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::AccountOrder;
using quelt_core::exchanges::types::Side;
using quelt_core::exchanges::types::UnifiedPosition;
using quelt_core::exchanges::types::UtcTime;
using quelt_test::dec;
using quelt_test::level;
using quelt_test::new_book;
using quelt_test::text;
using std::chrono::seconds;

constexpr UtcTime t0 = UtcTime{seconds{1'700'000'000}};

LiveOrderBook book_of(std::string_view tick, std::vector<BookLevel> bids, std::vector<BookLevel> asks,
                      std::uint64_t tick_step = 1) {
    LiveOrderBook book = new_book(tick, 10);
    // The cases count volumes in base units; the pane's default is quote.
    book.settings.values_in = CurrencyType::Base;
    book.tick_step = tick_step;
    const OrderBookUpdate snapshot{update_sequence::Unsequenced{}, std::move(bids), std::move(asks), true};
    EXPECT_TRUE(apply_order_book_snapshot(book, snapshot).has_value());
    return book;
}

// Bids 95 to 99 with quantities 1 to 5, asks 101 to 105 with 6 to 10: ten
// rows centre on 100 and show 95 to 104.
LiveOrderBook stepped_book() {
    return book_of("1", {level("95", "1"), level("96", "2"), level("97", "3"), level("98", "4"), level("99", "5")},
                   {level("101", "6"), level("102", "7"), level("103", "8"), level("104", "9"), level("105", "10")});
}

char kind_letter(LadderRowKind kind) {
    switch (kind) {
        case LadderRowKind::Bid: return 'b';
        case LadderRowKind::Ask: return 'a';
        case LadderRowKind::BestBid: return 'B';
        case LadderRowKind::BestAsk: return 'A';
        case LadderRowKind::Empty: return '-';
    }
    return '?';
}

// "price kind qty cumulative" per row, lowest first.
std::vector<std::string> rows_of(const LadderSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& r : s.rows) {
        out.push_back(text(r.price) + " " + kind_letter(r.kind) + " " + text(r.qty) + " " + text(r.cumulative));
    }
    return out;
}

const LadderRow* row_at(const LadderSnapshot& s, std::string_view price) {
    for (const auto& r : s.rows) {
        if (r.price == dec(price)) return &r;
    }
    return nullptr;
}

TEST(LadderSnapshot, EmptyBookCentresOnZeroWithEmptyRows) {
    const LiveOrderBook book = new_book("1", 10);
    const auto s = build_ladder_snapshot(book, t0);
    ASSERT_EQ(s.rows.size(), 10u);
    EXPECT_EQ(text(s.grid.centre), "0");
    EXPECT_EQ(text(s.grid.first_price), "-5");
    for (const auto& r : s.rows) {
        EXPECT_EQ(r.kind, LadderRowKind::Empty);
        EXPECT_TRUE(r.qty.is_zero());
        EXPECT_TRUE(r.cumulative.is_zero());
    }
}

struct RowsCase {
    std::string_view name;
    std::optional<std::string_view> centre;
    std::vector<std::string> rows;
};

const RowsCase rows_cases[] = {
    {"centred_on_the_grouped_middle",
     std::nullopt,
     {"95 b 1 15", "96 b 2 14", "97 b 3 12", "98 b 4 9", "99 B 5 5", "100 - 0 0", "101 A 6 6", "102 a 7 13",
      "103 a 8 21", "104 a 9 30"}},
    // Scrolled above the book: the asks below the first row start the sum.
    {"scrolled_up_counts_asks_below_the_rows",
     "110.7",
     {"105 a 10 40", "106 - 0 40", "107 - 0 40", "108 - 0 40", "109 - 0 40", "110 - 0 40", "111 - 0 40",
      "112 - 0 40", "113 - 0 40", "114 - 0 40"}},
    {"scrolled_down_counts_bids_above_the_rows",
     "90",
     {"85 - 0 15", "86 - 0 15", "87 - 0 15", "88 - 0 15", "89 - 0 15", "90 - 0 15", "91 - 0 15", "92 - 0 15",
      "93 - 0 15", "94 - 0 15"}},
};

class LadderRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(LadderRows, KindsQuantitiesAndCumulativeVolume) {
    const auto& c = GetParam();
    LiveOrderBook book = stepped_book();
    if (c.centre) book.centre_price = dec(*c.centre);
    EXPECT_EQ(rows_of(build_ladder_snapshot(book, t0)), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Ladder, LadderRows, ::testing::ValuesIn(rows_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LadderSnapshot, QuoteModeSumsNotional) {
    LiveOrderBook book = stepped_book();
    book.settings.values_in = CurrencyType::Quote;
    const auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(s.volume_mode, CurrencyType::Quote);
    EXPECT_EQ(text(row_at(s, "101")->notional), "606");
    EXPECT_EQ(text(row_at(s, "102")->cumulative), "1320");  // 606 + 714
    EXPECT_EQ(text(row_at(s, "98")->cumulative), "887");    // 495 + 392
}

TEST(LadderSnapshot, LotsInstrumentsCountQuantityWhateverTheSetting) {
    for (const auto* symbol : {"MOEX:SBER", "EURUSD_xp"}) {
        LiveOrderBook book = stepped_book();
        book.symbol_info.symbol = symbol;
        book.settings.values_in = CurrencyType::Quote;
        const auto s = build_ladder_snapshot(book, t0);
        EXPECT_TRUE(s.lots_instrument) << symbol;
        EXPECT_EQ(s.volume_mode, CurrencyType::Lots) << symbol;
        EXPECT_EQ(text(row_at(s, "102")->cumulative), "13") << symbol;
    }
}

TEST(LadderSnapshot, LevelOnBothSidesShowsAsEmptyRow) {
    LiveOrderBook book = stepped_book();
    const PriceTicks at = *book.price_grid.to_ticks(dec("100"));
    book.bids.set(at, LevelEntry{std::nullopt, dec("3")});
    book.asks.set(at, LevelEntry{std::nullopt, dec("4")});
    const auto snapshot = build_ladder_snapshot(book, t0);
    const auto* row = row_at(snapshot, "100");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, LadderRowKind::Empty);
    EXPECT_TRUE(row->qty.is_zero());
    EXPECT_TRUE(row->notional.is_zero());
}

struct ZoneCase {
    std::string_view name;
    std::string_view amount;
    std::string_view entry;
    std::string_view centre;
    std::vector<std::string> profit;
    std::vector<std::string> loss;
};

// Bids up to 105, asks from 106.
const ZoneCase zone_cases[] = {
    {"long_in_profit_between_entry_and_bid", "1", "100", "104", {"101", "102", "103", "104"}, {}},
    {"long_at_a_loss_between_bid_and_entry", "1", "110", "108", {}, {"106", "107", "108", "109"}},
    {"short_in_profit_between_ask_and_entry", "-1", "112", "110", {"107", "108", "109", "110", "111"}, {}},
    {"short_at_a_loss_between_entry_and_ask", "-1", "100", "104", {}, {"101", "102", "103", "104", "105"}},
    {"flat_position_has_no_zone", "0", "100", "104", {}, {}},
};

class PnlZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(PnlZones, MatchTable) {
    const auto& c = GetParam();
    LiveOrderBook book = book_of("1", {level("100", "1"), level("105", "1")}, {level("106", "1"), level("110", "1")});
    book.position = UnifiedPosition{.symbol = "BTCUSDT", .price = dec(c.entry), .amount = dec(c.amount)};
    book.centre_price = dec(c.centre);
    std::vector<std::string> profit;
    std::vector<std::string> loss;
    for (const auto& r : build_ladder_snapshot(book, t0).rows) {
        if (r.pnl_zone == PnlZone::Profit) profit.push_back(text(r.price));
        if (r.pnl_zone == PnlZone::Loss) loss.push_back(text(r.price));
    }
    EXPECT_EQ(profit, c.profit);
    EXPECT_EQ(loss, c.loss);
}

INSTANTIATE_TEST_SUITE_P(Ladder, PnlZones, ::testing::ValuesIn(zone_cases),
                         [](const auto& info) { return std::string(info.param.name); });

AccountOrder order(std::string id, std::string_view price, std::optional<std::string_view> trigger = std::nullopt,
                   std::optional<std::string> client_id = std::nullopt) {
    AccountOrder o;
    o.order_id = std::move(id);
    o.client_id = std::move(client_id);
    o.price = dec(price);
    o.qty = dec("1");
    if (trigger) o.trigger_price = dec(*trigger);
    return o;
}

PendingOrder cancel_of(AccountOrder o, UtcTime added_at) {
    PendingOrder entry;
    entry.order = std::move(o);
    entry.cancel = true;
    entry.added_at = added_at;
    return entry;
}

TEST(LadderSnapshot, UserOrdersLandOnTheirSnappedRows) {
    // Grid of 0.5; best bid 100, best ask 102; rows 98.5 to 103.
    LiveOrderBook book = book_of("0.5", {level("98", "1"), level("100", "1")}, {level("102", "1"), level("104", "1")});
    book.user_orders = {
        order("stop", "99", "99.5"),          // trigger wins over the limit price
        order("below_bid", "99.7"),           // rounds down
        order("above_ask", "102.3"),          // rounds up
        order("inside_on_grid", "101"),       // between the best prices: exact
        order("inside_off_grid", "100.7"),    // no such row
        order("out_of_rows", "90"),
        order("cancelling", "99"),
        order("cancelling_by_client", "99", std::nullopt, "cid-7"),
        order("cancel_expired", "99"),
        order("trailing", "0"),
    };
    book.pending_orders = {
        cancel_of(order("cancelling", "99"), t0),
        cancel_of(order("other-id", "99", std::nullopt, "cid-7"), t0),
        cancel_of(order("cancel_expired", "99"), t0 - seconds{10}),
    };
    // A sell trailing 1 % under a high of 100 stands at 99.
    book.trailing_stops["trailing"] =
        TrailingStopTrack{.callback = dec("1"), .extreme_price = dec("100"), .side = Side::Sell};

    std::map<std::string, std::vector<std::string>> shown;
    for (const auto& r : build_ladder_snapshot(book, t0).rows) {
        for (const auto& o : r.orders) shown[text(r.price)].push_back(o.order_id);
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {"99", {"cancel_expired", "trailing"}},
        {"99.5", {"stop", "below_bid"}},
        {"101", {"inside_on_grid"}},
        {"102.5", {"above_ask"}},
    };
    EXPECT_EQ(shown, expected);
}

struct ScaleCase {
    std::string_view name;
    bool automatic;
    std::string_view percentile;
    CurrencyType values_in;
    std::string_view scale;
};

// Non-empty rows hold 1, 2, 3 and 4 (in quote: 98, 198, 303, 408).
const ScaleCase scale_cases[] = {
    {"largest_at_full_percentile", true, "1.0", CurrencyType::Base, "4"},
    {"index_rounds_up", true, "0.5", CurrencyType::Base, "3"},
    {"small_fraction_rounds_up_to_one", true, "0.2", CurrencyType::Base, "2"},
    {"zero_takes_the_smallest", true, "0", CurrencyType::Base, "1"},
    {"past_the_end_takes_the_largest", true, "1.5", CurrencyType::Base, "4"},
    {"negative_takes_the_smallest", true, "-1", CurrencyType::Base, "1"},
    {"quote_mode_uses_notional", true, "1.0", CurrencyType::Quote, "408"},
    {"manual_fill", false, "1.0", CurrencyType::Base, "250"},
};

class VolumeScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(VolumeScale, MatchesTable) {
    const auto& c = GetParam();
    LiveOrderBook book =
        book_of("1", {level("98", "1"), level("99", "2")}, {level("101", "3"), level("102", "4")});
    book.settings.display.auto_volume_fill = c.automatic;
    book.settings.display.manual_volume_fill = dec("250");
    book.settings.max_volume_percentile = dec(c.percentile);
    book.settings.values_in = c.values_in;
    EXPECT_EQ(text(build_ladder_snapshot(book, t0).volume_scale), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Ladder, VolumeScale, ::testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LadderSnapshot, PendingVolumesCountLiveNewOrdersPerSide) {
    auto entry = [](std::string id, Side side, std::string_view qty, std::string_view price, UtcTime added) {
        PendingOrder e;
        e.order.order_id = std::move(id);
        e.order.side = side;
        e.order.qty = dec(qty);
        e.order.price = dec(price);
        e.added_at = added;
        return e;
    };
    LiveOrderBook book = stepped_book();
    book.pending_orders = {
        entry("buy", Side::Buy, "2", "100", t0),
        entry("sell", Side::Sell, "3", "101", t0),
        entry("expired", Side::Buy, "50", "100", t0 - seconds{5}),
        entry("being_cancelled", Side::Sell, "70", "101", t0),
        cancel_of(order("being_cancelled", "101"), t0),
    };
    auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(text(s.pending_buy_volume), "2");
    EXPECT_EQ(text(s.pending_sell_volume), "3");

    book.settings.values_in = CurrencyType::Quote;
    s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(text(s.pending_buy_volume), "200");
    EXPECT_EQ(text(s.pending_sell_volume), "303");
}

TEST(LadderSnapshot, PrintsOutsideTheRowsAreSplitAboveAndBelow) {
    LiveOrderBook book = stepped_book();  // rows 95 to 104
    book.print_positions = {{dec("104"), 1}, {dec("105"), 2}, {dec("94"), 3}, {dec("100"), 4}, {dec("95"), 5}};
    const auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(s.prints_above, (std::vector<PrintMark>{{dec("105"), 2}}));
    EXPECT_EQ(s.prints_below, (std::vector<PrintMark>{{dec("94"), 3}}));
    EXPECT_EQ(row_at(s, "100")->print_position, 4u);
    EXPECT_EQ(row_at(s, "101")->print_position, 0u);
}

TEST(LadderSnapshot, MarkedPriceGivesEachRowItsDepthFromTheMark) {
    LiveOrderBook book = stepped_book();
    EXPECT_FALSE(build_ladder_snapshot(book, t0).rows.front().depth_offset.has_value());

    book.marked_price = dec("102.4");  // row 102: asks 101 and 102 hold 13
    const auto s = build_ladder_snapshot(book, t0);
    const std::map<std::string_view, std::string_view> expected = {
        {"104", "17"}, {"102", "0"}, {"101", "7"}, {"100", "13"}, {"99", "18"}, {"95", "28"}};
    for (const auto& [price, offset] : expected) {
        const auto* row = row_at(s, price);
        ASSERT_TRUE(row && row->depth_offset) << price;
        EXPECT_EQ(text(*row->depth_offset), offset) << price;
    }

    book.marked_price = dec("97.6");  // row 97: bids 97 to 99 hold 12
    const auto snapshot = build_ladder_snapshot(book, t0);
    EXPECT_EQ(text(*row_at(snapshot, "101")->depth_offset), "18");
}

struct ClampCase {
    std::string_view name;
    std::uint64_t row_count;
    std::uint64_t tick_step;
    std::size_t rows;
    std::string_view step;
};

// Hand-edited settings must not make a snapshot allocate without bound or
// divide by a zero step.
const ClampCase clamp_cases[] = {
    {"huge_depth_is_capped", std::numeric_limits<std::uint64_t>::max(), 1, 1000, "1"},
    {"zero_rows_become_ten", 0, 1, 10, "1"},
    {"zero_tick_step_is_one", 20, 0, 20, "1"},
    {"huge_tick_step_is_capped", 1000, std::numeric_limits<std::uint64_t>::max(), 1000, "1000000000"},
};

class LadderClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(LadderClamps, RowsAndStepStayBounded) {
    const auto& c = GetParam();
    LiveOrderBook book = stepped_book();
    book.row_count = c.row_count;
    book.tick_step = c.tick_step;
    const auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(s.rows.size(), c.rows);
    EXPECT_EQ(s.grid.row_count, c.rows);
    EXPECT_EQ(text(s.grid.step), c.step);
    EXPECT_EQ(s.rows.back().price - s.rows.front().price, s.grid.step * quelt_core::util::Decimal{c.rows - 1});
}

INSTANTIATE_TEST_SUITE_P(Ladder, LadderClamps, ::testing::ValuesIn(clamp_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RescaleCase {
    std::string_view name;
    std::uint64_t tick_step;
    bool rescale;
    std::string_view step;         // as written, places included
    std::string_view first_price;  // as written
    std::string_view best_bid_row;
};

// Tick 0.01, best bid 99.99, best ask 100.01.
const RescaleCase rescale_cases[] = {
    {"one_tick_keeps_places", 1, true, "0.01", "99.95", "99.99"},
    {"ten_ticks_drop_one_place", 10, true, "0.1", "99.5", "99.9"},
    {"ten_ticks_without_rescale", 10, false, "0.10", "99.50", "99.9"},
    {"hundred_ticks_drop_two", 100, true, "1", "95", "99"},
    {"places_never_below_zero", 1000, true, "10", "50", "90"},
    // Rounding a 0.25 step to one place would move the rows off the grid.
    {"uneven_step_keeps_the_places_it_needs", 25, true, "0.25", "98.75", "99.75"},
};

class LadderRescale : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(LadderRescale, RowsShowTheGroupedLevels) {
    const auto& c = GetParam();
    LiveOrderBook book = book_of("0.01", {level("99.99", "2")}, {level("100.01", "3")}, c.tick_step);
    book.settings.dynamic_price_rescale = c.rescale;
    const auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(s.grid.step.to_string(), c.step);
    EXPECT_EQ(s.rows.front().price.to_string(), c.first_price);
    const auto* best = row_at(s, c.best_bid_row);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->kind, LadderRowKind::BestBid);
    EXPECT_EQ(text(best->qty), "2");
}

INSTANTIATE_TEST_SUITE_P(Ladder, LadderRescale, ::testing::ValuesIn(rescale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LadderSnapshot, PassesBookFiguresThrough) {
    LiveOrderBook book = stepped_book();
    book.pane_values = {dec("1.5"), dec("2")};
    book.stream_counter = std::make_shared<std::atomic<std::uint64_t>>(7);
    book.auto_centre = false;
    book.position = UnifiedPosition{.symbol = "BTCUSDT", .price = dec("100"), .amount = dec("1")};
    const auto s = build_ladder_snapshot(book, t0);
    EXPECT_EQ(s.pane_values, book.pane_values);
    EXPECT_EQ(s.stream_counter, book.stream_counter);
    EXPECT_TRUE(s.auto_centre_off);
    EXPECT_EQ(s.position, book.position);
    EXPECT_EQ(text(s.best_bid), "99");
    EXPECT_EQ(text(s.best_ask), "101");
    EXPECT_EQ(s.prints, book.prints);
}

}  // namespace
