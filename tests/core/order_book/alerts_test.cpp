// tests/core/order_book/alerts_test.cpp
#include "core/order_book/alerts.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/tape.h"
#include "core/price_alerts/price_levels.h"
#include "core/sound/sounds_settings.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::PublicTrade;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::price_alerts::CrossDirection;
using quelt_core::price_alerts::PriceLevel;
using quelt_core::price_alerts::PriceLevels;
using quelt_test::dec;
using quelt_test::text;

constexpr bool buy = false;
constexpr bool sell = true;

constexpr UtcTime t0 = UtcTime{std::chrono::seconds{1'700'000'000}};

// The events as short texts, so a table can say what the queue must hold.
std::string event_text(const BookAlertEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, BookAlertEvent::LevelTouched>) {
                return "touched " + text(e.price);
            } else if constexpr (std::is_same_v<E, BookAlertEvent::LargeTrade>) {
                return std::string("large ") + (e.is_buyer_maker ? "sell " : "buy ") + text(e.qty) + " @ " +
                       text(e.price);
            } else if constexpr (std::is_same_v<E, BookAlertEvent::PriceAlertCrossed>) {
                return "crossed " + text(e.previous) + " -> " + text(e.current);
            } else if constexpr (std::is_same_v<E, BookAlertEvent::SpreadJump>) {
                return "spread " + text(e.from) + " -> " + text(e.to);
            } else {
                return e.second ? "large volume 2" : "large volume 1";
            }
        },
        event.kind);
}

std::vector<std::string> queue_texts(const LiveOrderBook& book) {
    std::vector<std::string> out;
    for (const auto& event : book.alert_queue) out.push_back(event_text(event));
    return out;
}

// Sets the process-wide sound switches the large-trade check reads.
void set_sounds(bool master, bool large_trade) {
    auto sounds = quelt_core::sound::sounds_config();
    sounds.enabled = master;
    sounds.large_trade_alert.enabled = large_trade;
    quelt_core::sound::set_sounds_config(std::move(sounds));
}

// The process-wide settings this file changes, put back after each test.
class TradeAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        saved_sounds_ = quelt_core::sound::sounds_config();
        set_sounds(true, true);
    }
    void TearDown() override {
        quelt_core::sound::set_sounds_config(saved_sounds_);
        quelt_core::price_alerts::global_price_levels().replace({});
    }

private:
    quelt_core::storage::config::SoundsConfig saved_sounds_;
};

struct AlertCase {
    std::string_view name;
    std::string_view tick;
    std::vector<std::string_view> level_prices;
    bool large_print_alert;
    std::string_view large_print_min_size;
    bool master_sound;
    bool large_trade_sound;
    std::vector<PriceLevel> user_alerts;  // under the book's symbol
    std::string_view alerts_symbol;
    std::optional<std::string_view> last_price;
    std::string_view price;
    std::string_view qty;
    bool side;
    std::vector<std::string> events;
};

PriceLevel alert(std::string_view price, CrossDirection direction) { return {dec(price), direction, {}, false}; }

constexpr auto above = CrossDirection::Above;
constexpr auto below = CrossDirection::Below;

const std::vector<AlertCase> alert_cases = {
    // Alert levels of the book.
    {"TradeAtALevelTouchesIt", "0.01", {"1.49", "1.50"}, false, "0", true, true, {}, "", {}, "1.5", "1", buy,
     {"touched 1.5"}},
    {"TradeOneTickAwayDoesNot", "0.01", {"1.50"}, false, "0", true, true, {}, "", {}, "1.51", "1", buy, {}},
    // Large trades: notional = qty × price in quote currency.
    {"NotionalAtThresholdIsLarge", "1", {}, true, "100000", true, true, {}, "", {}, "50000", "2", sell,
     {"large sell 2 @ 50000"}},
    {"NotionalBelowThresholdIsNot", "1", {}, true, "100000", true, true, {}, "", {}, "50000", "1.99999", buy, {}},
    {"ZeroThresholdNeverFires", "1", {}, true, "0", true, true, {}, "", {}, "50000", "100", buy, {}},
    {"NegativeThresholdNeverFires", "1", {}, true, "-1", true, true, {}, "", {}, "50000", "100", buy, {}},
    {"PaneSwitchOffIsSilent", "1", {}, false, "100000", true, true, {}, "", {}, "50000", "100", buy, {}},
    {"MasterSoundOffIsSilent", "1", {}, true, "100000", false, true, {}, "", {}, "50000", "100", buy, {}},
    {"LargeTradeSoundOffIsSilent", "1", {}, true, "100000", true, false, {}, "", {}, "50000", "100", buy, {}},
    // The user's price alerts.
    {"RiseOntoAboveAlertCrosses", "1", {}, false, "0", true, true, {alert("100", above)}, "BTCUSDT", "99", "100",
     "1", buy, {"crossed 99 -> 100"}},
    {"RiseFromTheAlertPriceDoesNot", "1", {}, false, "0", true, true, {alert("100", above)}, "BTCUSDT", "100",
     "101", "1", buy, {}},
    {"FallThroughBelowAlertCrosses", "1", {}, false, "0", true, true, {alert("100", below)}, "BTCUSDT", "102", "99",
     "1", sell, {"crossed 102 -> 99"}},
    {"SamePriceNeverCrosses", "0.1", {}, false, "0", true, true, {alert("100", below)}, "BTCUSDT", "100.0", "100",
     "1", sell, {}},
    {"FirstTradeOfABookNeverCrosses", "1", {}, false, "0", true, true, {alert("100", above)}, "BTCUSDT", {}, "100",
     "1", buy, {}},
    {"AlertsOfAnotherSymbolDoNotCross", "1", {}, false, "0", true, true, {alert("100", above)}, "ETHUSDT", "99",
     "100", "1", buy, {}},
    // All three at once, in their order.
    {"AllThreeInOrder", "1", {"100"}, true, "100", true, true, {alert("100", above)}, "BTCUSDT", "99", "100", "1",
     buy, {"touched 100", "large buy 1 @ 100", "crossed 99 -> 100"}},
};

class TradeAlertCases : public TradeAlerts, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(TradeAlertCases, QueueTheTablesEvents) {
    const auto& c = GetParam();
    set_sounds(c.master_sound, c.large_trade_sound);
    if (!c.user_alerts.empty()) {
        PriceLevels levels;
        levels.levels[std::string(c.alerts_symbol)] = c.user_alerts;
        quelt_core::price_alerts::global_price_levels().replace(std::move(levels));
    }
    auto book = quelt_test::new_book(c.tick);
    // The threshold counts in quote currency whatever unit the pane shows.
    book.settings.values_in = CurrencyType::Base;
    book.settings.trades.values_in = CurrencyType::Base;
    for (auto price : c.level_prices) book.alert_level_prices.insert(dec(price));
    book.settings.display.large_print_alert = c.large_print_alert;
    book.settings.display.large_print_min_size = dec(c.large_print_min_size);
    if (c.last_price) book.last_trade_price = dec(*c.last_price);

    process_trade_alerts(book, PublicTrade{t0, dec(c.price), dec(c.qty), c.side});

    EXPECT_EQ(queue_texts(book), c.events);
    ASSERT_TRUE(book.last_trade_price.has_value());
    EXPECT_EQ(book.last_trade_price->to_string(), c.price);
}

INSTANTIATE_TEST_SUITE_P(OrderBook, TradeAlertCases, ::testing::ValuesIn(alert_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every trade reaches the window, the tape of a book with a cluster ring and
// the book's flags, alert or not; the second of two trades at one price
// raises nothing.
TEST_F(TradeAlerts, FeedsTheWindowAndTheTapeAndMarksTheBook) {
    PriceLevels levels;
    levels.levels["BTCUSDT"] = {alert("100", above)};
    quelt_core::price_alerts::global_price_levels().replace(std::move(levels));
    auto book = quelt_test::new_book();
    book.settings.trades.grouping_interval = std::chrono::milliseconds{0};
    book.cluster_ring = make_cluster_ring(book.symbol_info, {});
    const std::vector<PublicTrade> trades = {
        {t0, dec("99"), dec("1"), buy}, {t0, dec("100"), dec("2"), sell}, {t0, dec("100"), dec("3"), sell}};

    process_trade_alerts(book, trades[0]);
    EXPECT_TRUE(book.alert_queue.empty());
    EXPECT_TRUE(book.prints_changed);
    EXPECT_TRUE(book.changed);
    process_trade_alerts(book, trades[1]);
    process_trade_alerts(book, trades[2]);

    EXPECT_EQ(queue_texts(book), std::vector<std::string>{"crossed 99 -> 100"});
    ASSERT_EQ(book.trade_window.size(), 3u);
    EXPECT_EQ(text(book.trade_window.front().volume), "300");  // the prints count in quote currency
    EXPECT_EQ(text(book.trade_window.back().volume), "99");
    EXPECT_EQ(book.cluster_ring->tape.to_vector(), trades);
}

TEST(BookAlertQueue, TheSixtyFifthEventDropsTheFirst) {
    std::deque<BookAlertEvent> queue;
    for (int i = 1; i <= 65; ++i) {
        push_alert_event(queue, {BookAlertEvent::LevelTouched{quelt_core::util::Decimal{i}}});
    }
    ASSERT_EQ(queue.size(), alert_queue_capacity);
    EXPECT_EQ(event_text(queue.front()), "touched 2");
    EXPECT_EQ(event_text(queue.back()), "touched 65");
}

}  // namespace
