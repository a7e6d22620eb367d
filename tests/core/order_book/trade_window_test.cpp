// tests/core/order_book/trade_window_test.cpp
#include "core/order_book/trade_window.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_order_book.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::UtcTime;
using quelt_test::dec;
using quelt_test::new_book;
using quelt_test::text;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr bool buy = false;
constexpr bool sell = true;

// An arbitrary epoch so that trade times are plain offsets.
constexpr UtcTime t0 = UtcTime{std::chrono::seconds{1'700'000'000}};

struct Trade {
    std::int64_t at_ns;
    std::string_view price;
    std::string_view qty;
    bool side;
};

struct Print {
    std::int64_t at_ns;
    std::string_view low;
    std::string_view high;
    std::string_view volume;
    bool side;
};

constexpr std::int64_t ms(std::int64_t n) { return n * 1'000'000; }

struct WindowCase {
    std::string_view name;
    std::int64_t interval_ms;
    bool extend;
    std::uint32_t visible;
    CurrencyType values_in;
    std::string_view symbol;
    std::vector<Trade> trades;
    std::vector<Print> window;  // newest first
};

const std::vector<WindowCase> window_cases = {
    {"ZeroIntervalKeepsEveryTradeApart", 0, true, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", buy}, {ms(0), "10", "2", buy}},
     {{ms(0), "10", "10", "2", buy}, {ms(0), "10", "10", "1", buy}}},
    {"NegativeIntervalKeepsEveryTradeApart", -500, true, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", buy}, {ms(0), "10", "2", buy}},
     {{ms(0), "10", "10", "2", buy}, {ms(0), "10", "10", "1", buy}}},
    {"WithoutExtendTheThirdBuyStartsAPrint", 500, false, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", buy}, {ms(300), "10", "1", buy}, {ms(700), "10", "1", buy}},
     {{ms(700), "10", "10", "1", buy}, {ms(0), "10", "10", "2", buy}}},
    {"WithExtendAllThreeBuysMerge", 500, true, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", buy}, {ms(300), "12", "1", buy}, {ms(700), "9", "1.5", buy}},
     {{ms(700), "9", "12", "3.5", buy}}},
    {"ExactlyTheIntervalLaterStartsAPrint", 500, false, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", sell}, {ms(500), "10", "1", sell}},
     {{ms(500), "10", "10", "1", sell}, {ms(0), "10", "10", "1", sell}}},
    {"OneNanosecondInsideTheIntervalMerges", 500, false, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", sell}, {ms(500) - 1, "11", "1", sell}},
     {{ms(0), "10", "11", "2", sell}}},
    {"ASellBetweenBuysSplitsThemIntoThree", 500, true, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "10", "1", buy}, {ms(100), "10", "1", sell}, {ms(200), "10", "1", buy}},
     {{ms(200), "10", "10", "1", buy}, {ms(100), "10", "10", "1", sell}, {ms(0), "10", "10", "1", buy}}},
    {"ALateTradeGoesInFrontWithoutMerging", 500, true, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(100), "10", "1", buy}, {ms(100) - 1, "10", "1", buy}},
     {{ms(100) - 1, "10", "10", "1", buy}, {ms(100), "10", "10", "1", buy}}},
    {"SameTimeMerges", 500, false, 50, CurrencyType::Base, "BTCUSDT",
     {{ms(7), "10", "1", buy}, {ms(7), "10.50", "1", buy}},
     {{ms(7), "10", "10.5", "2", buy}}},
    {"QuoteCountsQuantityTimesPrice", 500, true, 50, CurrencyType::Quote, "BTCUSDT",
     {{ms(0), "100", "0.5", buy}, {ms(10), "102", "2", buy}},
     {{ms(10), "100", "102", "254", buy}}},
    {"LotsCountQuantity", 500, true, 50, CurrencyType::Lots, "BTCUSDT",
     {{ms(0), "100", "0.5", buy}}, {{ms(0), "100", "100", "0.5", buy}}},
    {"MoexSymbolCountsQuantityInQuote", 500, true, 50, CurrencyType::Quote, "MOEX:SBER",
     {{ms(0), "300", "2", buy}}, {{ms(0), "300", "300", "2", buy}}},
    {"BareMoexPrefixCountsQuantityInQuote", 500, true, 50, CurrencyType::Quote, "MOEX:",
     {{ms(0), "300", "2", buy}}, {{ms(0), "300", "300", "2", buy}}},
    {"ForexSymbolCountsQuantityInQuote", 500, true, 50, CurrencyType::Quote, "EURUSD_xp",
     {{ms(0), "1.1", "1000", sell}}, {{ms(0), "1.1", "1.1", "1000", sell}}},
    {"BareForexSuffixCountsQuantityInQuote", 500, true, 50, CurrencyType::Quote, "_xp",
     {{ms(0), "3", "2", sell}}, {{ms(0), "3", "3", "2", sell}}},
    {"ShortSymbolIsNoMoexOne", 500, true, 50, CurrencyType::Quote, "MOEX",
     {{ms(0), "3", "2", sell}}, {{ms(0), "3", "3", "6", sell}}},
    {"LowerCaseMoexIsNoMoexOne", 500, true, 50, CurrencyType::Quote, "moex:SBER",
     {{ms(0), "3", "2", sell}}, {{ms(0), "3", "3", "6", sell}}},
    {"VisibleKeepsTheNewest", 0, true, 2, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "1", "1", buy}, {ms(1), "2", "1", buy}, {ms(2), "3", "1", buy}},
     {{ms(2), "3", "3", "1", buy}, {ms(1), "2", "2", "1", buy}}},
    {"VisibleZeroKeepsNothing", 500, true, 0, CurrencyType::Base, "BTCUSDT",
     {{ms(0), "1", "1", buy}, {ms(1), "2", "1", buy}}, {}},
};

class TradeWindowPush : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TradeWindowPush, MergesAndTrims) {
    const auto& c = GetParam();
    auto book = new_book("0.01");
    book.symbol_info.symbol = std::string(c.symbol);
    book.settings.trades.grouping_interval = milliseconds{c.interval_ms};
    book.settings.trades.extend_grouping = c.extend;
    book.settings.trades.visible = c.visible;
    book.settings.trades.values_in = c.values_in;

    for (const auto& t : c.trades) {
        push_trade_into_window(book, PublicTrade{t0 + nanoseconds{t.at_ns}, dec(t.price), dec(t.qty), t.side});
        EXPECT_LE(book.trade_window.size(), c.visible);
    }

    ASSERT_EQ(book.trade_window.size(), c.window.size());
    for (std::size_t i = 0; i < c.window.size(); ++i) {
        const auto& got = book.trade_window[i];
        const auto& want = c.window[i];
        SCOPED_TRACE("print " + std::to_string(i));
        EXPECT_EQ(got.time, t0 + nanoseconds{want.at_ns});
        EXPECT_EQ(text(got.low), want.low);
        EXPECT_EQ(text(got.high), want.high);
        EXPECT_EQ(text(got.volume), want.volume);
        EXPECT_EQ(got.is_buyer_maker, want.side);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, TradeWindowPush, ::testing::ValuesIn(window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Timestamps from both ends of the range must not overflow the difference
// into a merge, and a huge interval must not overflow into "never".
TEST(TradeWindowPush, ExtremeTimesAndIntervalsStayExact) {
    auto book = new_book("0.01");
    book.settings.trades.values_in = CurrencyType::Base;
    book.settings.trades.grouping_interval = milliseconds{1000};
    const auto far_past = UtcTime::min();
    const auto far_future = UtcTime::max();
    push_trade_into_window(book, {far_past, dec("1"), dec("1"), buy});
    push_trade_into_window(book, {far_future, dec("1"), dec("1"), buy});
    EXPECT_EQ(book.trade_window.size(), 2u);

    book.trade_window.clear();
    book.settings.trades.grouping_interval = milliseconds::max();
    push_trade_into_window(book, {far_past, dec("1"), dec("1"), buy});
    push_trade_into_window(book, {far_future, dec("2"), dec("1"), buy});
    ASSERT_EQ(book.trade_window.size(), 1u);
    EXPECT_EQ(text(book.trade_window.front().volume), "2");
    EXPECT_EQ(book.trade_window.front().time, far_future);
}

}  // namespace
