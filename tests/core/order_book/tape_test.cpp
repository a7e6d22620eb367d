// tests/core/order_book/tape_test.cpp
#include "core/order_book/tape.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/codec/json_document.h"
#include "core/order_book/live_order_book.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::cluster::ClusterRingSettings;
using quelt_core::cluster::ServerCell;
using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::TimeFrame;
using quelt_core::exchanges::types::TimeUnit;
using quelt_core::exchanges::types::UtcTime;
using quelt_test::dec;
using quelt_test::text;

// A whole minute, so that bar starts are plain offsets too.
constexpr UtcTime t0 = UtcTime{std::chrono::seconds{1'699'999'980}};

UtcTime at(std::int64_t seconds) { return t0 + std::chrono::seconds{seconds}; }

std::int64_t unix_ms(UtcTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Quantities number the trades so that a test can tell them apart.
PublicTrade trade(std::int64_t seconds, std::int64_t number, bool is_buyer_maker = false) {
    return {at(seconds), dec("100"), quelt_core::util::Decimal(number), is_buyer_maker};
}

std::vector<std::int64_t> numbers_of(const TradeTape& tape) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < tape.size(); ++i) out.push_back(*tape[i].qty.to_i64());
    return out;
}

std::vector<std::int64_t> numbers_of(const std::vector<PublicTrade>& trades) {
    std::vector<std::int64_t> out;
    for (const auto& t : trades) out.push_back(*t.qty.to_i64());
    return out;
}

ClusterRing minute_ring(std::uint64_t history_bars = 10) {
    ClusterRingSettings settings;
    settings.time_frame = TimeFrame{TimeUnit::Minute, 1};
    settings.history_bars = history_bars;
    return make_cluster_ring(quelt_test::instrument("1"), settings);
}

// Total trades counted in the ring's bars.
std::uint64_t trades_in_bars(const ClusterRing& ring) {
    std::uint64_t total = 0;
    for (const auto& bar : ring.bars)
        for (const auto& cell : bar.cells) total += cell.cell.trades;
    return total;
}

TEST(TradeTape, KeepsTheNewestCapacityTradesOldestFirst) {
    TradeTape tape;
    for (std::int64_t n = 1; n <= 20'001; ++n) tape.push_back(trade(n, n));
    ASSERT_EQ(tape.size(), 20'000u);
    EXPECT_EQ(*tape[0].qty.to_i64(), 2);
    EXPECT_EQ(*tape[19'999].qty.to_i64(), 20'001);

    // Laying the wrapped ring out in memory keeps the order.
    tape.push_back(trade(20'002, 20'002));
    const auto copied = tape.to_vector();
    auto& laid_out = tape.make_contiguous();
    EXPECT_EQ(laid_out, copied);
    EXPECT_EQ(*laid_out.front().qty.to_i64(), 3);
    EXPECT_EQ(*laid_out.back().qty.to_i64(), 20'002);
}

TEST(PushTradeIntoTape, LandsInBarsAndRaisesFlagsOnlyWhenItLands) {
    auto book = quelt_test::new_book();
    push_trade_into_tape(book, trade(0, 1));  // no ring: nothing to do, nothing to break

    book.cluster_ring = minute_ring();
    push_trade_into_tape(book, trade(0, 1));
    EXPECT_EQ(book.cluster_ring->tape.size(), 1u);
    EXPECT_TRUE(book.cluster_ring->bars_ready);
    EXPECT_TRUE(book.cluster_ring->view_stale);

    ClusterRingSettings weekly;
    weekly.time_frame = TimeFrame{TimeUnit::Week, 1};
    auto ring = make_cluster_ring(quelt_test::instrument("1"), weekly);
    push_trade_into_tape(ring, trade(0, 1));
    EXPECT_EQ(ring.tape.size(), 1u);
    EXPECT_TRUE(ring.bars.empty());
    EXPECT_FALSE(ring.bars_ready);
    EXPECT_FALSE(ring.view_stale);
}

class ClusterRestore : public ::testing::Test {
protected:
    ClusterRing ring = minute_ring();
};

TEST_F(ClusterRestore, InstallReplacesBarsAndTapeAndReplaysCapturedTrades) {
    // Out of time order in the tape: the job sorts it.
    push_trade_into_tape(ring, trade(70, 2));
    push_trade_into_tape(ring, trade(10, 1));
    auto request = begin_cluster_restore(ring);
    EXPECT_EQ(request.generation, 1u);
    EXPECT_EQ(numbers_of(request.trades), (std::vector<std::int64_t>{2, 1}));

    push_trade_into_tape(ring, trade(130, 3));  // arrives while the job runs
    auto result = run_cluster_restore(std::move(request));
    EXPECT_EQ(numbers_of(result.trades), (std::vector<std::int64_t>{1, 2}));
    ring.bars_ready = false;
    install_cluster_restore(ring, std::move(result));

    EXPECT_FALSE(ring.capture.has_value());
    EXPECT_EQ(numbers_of(ring.tape), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(ring.bars.size(), 3u);
    EXPECT_EQ(ring.bars[0].start, at(0));
    EXPECT_EQ(ring.bars[2].start, at(120));
    EXPECT_EQ(trades_in_bars(ring), 3u);
    EXPECT_TRUE(ring.bars_ready);
    EXPECT_TRUE(ring.view_stale);
}

TEST_F(ClusterRestore, StaleResultsAreDiscarded) {
    push_trade_into_tape(ring, trade(10, 1));
    auto first = run_cluster_restore(begin_cluster_restore(ring));
    auto second = run_cluster_restore(begin_cluster_restore(ring));

    ring.view_stale = false;
    install_cluster_restore(ring, std::move(first));  // an older generation
    EXPECT_TRUE(ring.capture.has_value());
    EXPECT_FALSE(ring.view_stale);

    auto again = second;
    install_cluster_restore(ring, std::move(second));
    EXPECT_TRUE(ring.view_stale);
    ring.view_stale = false;
    install_cluster_restore(ring, std::move(again));  // the capture was already taken
    EXPECT_FALSE(ring.view_stale);

    // A rebuild from the tape starts a new generation too.
    auto pending = run_cluster_restore(begin_cluster_restore(ring));
    quelt_core::cluster::reset_cluster_ring(ring);
    ring.view_stale = false;
    install_cluster_restore(ring, std::move(pending));
    EXPECT_FALSE(ring.view_stale);
}

TEST_F(ClusterRestore, OverflowingCaptureAbandonsTheRestore) {
    push_trade_into_tape(ring, trade(0, 1));
    auto result = run_cluster_restore(begin_cluster_restore(ring));
    for (std::int64_t n = 0; n < 20'000; ++n) push_trade_into_tape(ring, trade(0, 2));
    ASSERT_TRUE(ring.capture.has_value());
    EXPECT_EQ(ring.capture->size(), 20'000u);

    push_trade_into_tape(ring, trade(0, 3));  // the 20,001st
    EXPECT_FALSE(ring.capture.has_value());
    const auto bars_before = trades_in_bars(ring);
    install_cluster_restore(ring, std::move(result));
    EXPECT_EQ(trades_in_bars(ring), bars_before);
    EXPECT_EQ(ring.tape.size(), 20'000u);
}

TEST(MergeTradesIntoTape, ReplacesTheBatchRangeBothEndsIncluded) {
    auto ring = minute_ring();
    for (std::int64_t s = 1; s <= 8; ++s) push_trade_into_tape(ring, trade(s, s));
    auto old_cells = std::make_shared<const std::vector<ServerCell>>(std::vector<ServerCell>{
        {at(2), dec("100"), dec("1"), dec("1"), 1}, {at(4), dec("100"), dec("1"), dec("1"), 1}});
    ring.server_cells = old_cells;
    ring.server_history_mark = 7;

    const std::vector<PublicTrade> batch = {trade(5, 50), trade(3, 30), trade(4, 40)};
    const auto request = merge_trades_into_tape(ring, batch);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(numbers_of(ring.tape), (std::vector<std::int64_t>{1, 2, 6, 7, 8, 50, 30, 40}));
    EXPECT_EQ(numbers_of(request->trades), numbers_of(ring.tape));
    EXPECT_TRUE(ring.capture.has_value());

    // The cell at 4 goes; the list a job may hold stays as it was.
    ASSERT_EQ(ring.server_cells->size(), 1u);
    EXPECT_EQ(ring.server_cells->front().time, at(2));
    EXPECT_EQ(old_cells->size(), 2u);
    EXPECT_EQ(ring.server_history_mark, 7u);

    // Removing the last cell clears the history marks.
    EXPECT_TRUE(merge_trades_into_tape(ring, std::vector<PublicTrade>{trade(2, 20)}).has_value());
    EXPECT_TRUE(ring.server_cells->empty());
    EXPECT_FALSE(ring.server_history_mark.has_value());

    const auto generation = ring.generation;
    EXPECT_FALSE(merge_trades_into_tape(ring, std::vector<PublicTrade>{}).has_value());
    EXPECT_EQ(ring.generation, generation);
}

struct SeedCase {
    std::string_view name;
    std::size_t old_trades;
    std::size_t recent_trades;
    std::size_t replayed;
};

const SeedCase seed_cases[] = {
    {"few_old_all_replayed", 10, 0, 10},
    {"many_old_last_30", 100, 0, 30},
    {"recent_ones_all_replayed", 50, 50, 50},
    {"few_recent_topped_up_to_30", 90, 10, 30},
};

class CollectRecentTapeTrades : public ::testing::TestWithParam<SeedCase> {};

TEST_P(CollectRecentTapeTrades, ReplaysTheLastQuarterHourAndAtLeast30) {
    const auto& c = GetParam();
    const UtcTime now = at(10'000);
    std::vector<PublicTrade> batch;
    std::int64_t n = 0;
    // Alternating sides so that every trade is a print of its own.
    for (std::size_t i = 0; i < c.old_trades; ++i, ++n) batch.push_back(trade(10'000 - 2'000 + n, n, n % 2 == 0));
    for (std::size_t i = 0; i < c.recent_trades; ++i, ++n) batch.push_back(trade(10'000 - 600 + n, n, n % 2 == 0));

    for (const bool with_ring : {false, true}) {
        auto book = quelt_test::new_book();
        book.settings.trades.visible = 1'000;
        if (with_ring) book.cluster_ring = minute_ring();
        const auto request = collect_recent_tape_trades(book, batch, now);
        EXPECT_EQ(book.trade_window.size(), c.replayed) << with_ring;
        // Newest print first: the batch's last trade.
        ASSERT_FALSE(book.trade_window.empty());
        EXPECT_EQ(book.trade_window.front().time, batch.back().time);
        EXPECT_TRUE(book.prints_changed);
        EXPECT_TRUE(book.changed);
        EXPECT_EQ(request.has_value(), with_ring);
        if (request) {
            EXPECT_EQ(request->trades.size(), batch.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tape, CollectRecentTapeTrades, ::testing::ValuesIn(seed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct JsonDecimalCase {
    std::string_view name;
    std::string_view json;
    std::string_view from_dom;       // "" when none
    std::string_view from_document;  // "" when none
};

const JsonDecimalCase json_decimal_cases[] = {
    {"string", R"("0.00001")", "0.00001", "0.00001"},
    {"float_through_its_text", "0.1", "0.1", "0.1"},
    {"integer_above_2_53_exact", "9007199254740993", "9007199254740993", "9007199254740993"},
    {"largest_unsigned_exact", "18446744073709551615", "18446744073709551615", "18446744073709551615"},
    {"negative_integer", "-42", "-42", "-42"},
    {"exponent_number", "1.5e-3", "0.0015", "0.0015"},
    {"beyond_64_bits_kept_by_document", "123456789012345678901234567", "", "123456789012345678901234567"},
    {"text_not_a_number", R"("abc")", "", ""},
    {"text_exponent_refused", R"("1e5")", "", ""},
    {"bool", "true", "", ""},
    {"null", "null", "", ""},
    {"object", R"({"p":"1"})", "", ""},
};

class DecimalFromJsonValue : public ::testing::TestWithParam<JsonDecimalCase> {};

TEST_P(DecimalFromJsonValue, MatchesTable) {
    const auto& c = GetParam();
    const auto check = [](const std::optional<quelt_core::util::Decimal>& got, std::string_view want) {
        ASSERT_EQ(got.has_value(), !want.empty());
        if (got) {
            EXPECT_EQ(text(*got), want);
        }
    };
    const auto dom = boost::json::parse(c.json);
    const auto dom_got = decimal_from_json_value(dom);
    // Boost's DOM holds numbers beyond 64 bits as doubles only; the
    // digits are lost before we see them, so no exact answer is asked.
    if (c.name != "beyond_64_bits_kept_by_document") check(dom_got, c.from_dom);

    const auto document = quelt_core::codec::JsonDocument::parse(c.json);
    ASSERT_TRUE(document.has_value());
    check(decimal_from_json_value(document->root()), c.from_document);
}

INSTANTIATE_TEST_SUITE_P(Tape, DecimalFromJsonValue, ::testing::ValuesIn(json_decimal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LighterCase {
    std::string_view name;
    std::string_view frame;
    // "ms price qty side" per trade, side S (aggressor sold) or B.
    std::vector<std::string> trades;
};

const LighterCase lighter_cases[] = {
    {"maker_ask_true_is_a_buy",
     R"({"trades":[{"price":"1.5","size":"2","timestamp":1000,"is_maker_ask":true}]})",
     {"1000 1.5 2 B"}},
    {"maker_ask_missing_or_not_bool_is_a_sell",
     R"({"trades":[{"price":"1.5","size":"2","timestamp":1000},
                   {"price":"1.5","size":"3","timestamp":1001,"is_maker_ask":"yes"},
                   {"price":"1.5","size":"4","timestamp":1002,"is_maker_ask":false}]})",
     {"1000 1.5 2 S", "1001 1.5 3 S", "1002 1.5 4 S"}},
    {"numbers_and_sorting",
     R"({"trades":[{"price":0.1,"size":3,"timestamp":2000},{"price":"2","size":"1","timestamp":1000}]})",
     {"1000 2 1 S", "2000 0.1 3 S"}},
    {"malformed_elements_skipped",
     R"({"trades":[{"size":"1","timestamp":1000},{"price":"1","size":"1","timestamp":1000.5},
                   {"price":"1","size":"1","timestamp":"1000"},{"price":"x","size":"1","timestamp":1},
                   {"price":"1","size":"1","timestamp":18446744073709551615},7,
                   {"price":"1","size":"1","timestamp":3000}]})",
     {"3000 1 1 S"}},
    {"frame_without_trades_is_one_element", R"({"price":"9","size":"1","timestamp":5})", {"5 9 1 S"}},
    {"trades_not_an_array_is_one_element", R"({"trades":{},"price":"9","size":"1","timestamp":5})",
     {"5 9 1 S"}},
    {"timestamp_beyond_range_is_now", R"({"price":"9","size":"1","timestamp":9223372036854775807})",
     {"now 9 1 S"}},
};

class ReadLighterTradeFrame : public ::testing::TestWithParam<LighterCase> {};

TEST_P(ReadLighterTradeFrame, MatchesTable) {
    const auto& c = GetParam();
    const UtcTime now = at(0);
    const auto got = read_lighter_trade_frame(boost::json::parse(c.frame), now);
    std::vector<std::string> texts;
    for (const auto& t : got) {
        const std::string when = t.time == now ? "now" : std::to_string(unix_ms(t.time));
        texts.push_back(when + " " + text(t.price) + " " + text(t.qty) + (t.is_buyer_maker ? " S" : " B"));
    }
    EXPECT_EQ(texts, c.trades);
}

INSTANTIATE_TEST_SUITE_P(Tape, ReadLighterTradeFrame, ::testing::ValuesIn(lighter_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyLighterTradeFrame, SeedsOnTheFirstFrameThenFeedsTradesWhileLive) {
    auto slot = OrderBookSlot::make();
    auto changed = make_book_change_flag();
    {
        auto book = quelt_test::new_book();
        book.settings.trades.visible = 1'000;
        book.cluster_ring = minute_ring();
        slot->lock().install(std::move(book));
    }
    const auto ms = [](std::int64_t seconds) {
        return std::to_string(unix_ms(at(seconds)));
    };
    const auto snapshot = boost::json::parse(R"({"trades":[{"price":"10","size":"1","timestamp":)" + ms(70) +
                                             R"(},{"price":"11","size":"2","timestamp":)" + ms(10) + "}]}");
    apply_lighter_trade_frame(*slot, changed, snapshot, true, at(100));
    {
        auto guard = slot->lock();
        const auto& ring = *guard.book()->cluster_ring;
        EXPECT_EQ(numbers_of(ring.tape), (std::vector<std::int64_t>{2, 1}));  // sorted by time
        EXPECT_FALSE(ring.capture.has_value());                              // installed at once
        EXPECT_EQ(trades_in_bars(ring), 2u);
        EXPECT_TRUE(ring.bars_ready);
        EXPECT_EQ(guard.book()->trade_window.size(), 2u);
    }
    EXPECT_TRUE(changed->exchange(false));

    const auto later = boost::json::parse(R"({"trades":[{"price":"12","size":"3","timestamp":)" + ms(80) + "}]}");
    apply_lighter_trade_frame(*slot, changed, later, false, at(100));
    EXPECT_TRUE(changed->exchange(false));
    slot->lock().set_held(true);
    apply_lighter_trade_frame(*slot, changed, later, false, at(100));
    apply_lighter_trade_frame(*slot, changed, snapshot, true, at(100));
    EXPECT_FALSE(changed->load());
    auto guard = slot->lock();
    EXPECT_EQ(numbers_of(guard.book()->cluster_ring->tape), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(guard.book()->trade_window.size(), 3u);
}

}  // namespace
