// tests/core/order_book/aggregation_test.cpp
#include "core/order_book/aggregation.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/order_book/live_order_book.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::exchanges::types::UtcTime;
using quelt_test::dec;
using quelt_test::new_book;
using std::chrono::seconds;

constexpr UtcTime t0 = UtcTime{seconds{1'700'000'000}};

TradeWindowEntry window_entry(std::string_view price, std::string_view volume) {
    return {t0, dec(price), dec(price), dec(volume), false};
}

TEST(AggregateTradeTape, UnchangedBookGivesNothingAndTouchesNothing) {
    LiveOrderBook book = new_book();
    book.trade_window.push_front(window_entry("100", "1"));
    book.prints_changed = true;
    book.changed = true;

    const auto first = aggregate_trade_tape(book, t0);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(book.changed);
    EXPECT_FALSE(book.prints_changed);
    ASSERT_EQ(book.prints->size(), 1u);
    EXPECT_EQ(first->prints, book.prints);

    // A trade that raised no flag: the second call neither builds nor rebuilds.
    book.trade_window.push_front(window_entry("101", "1"));
    EXPECT_FALSE(aggregate_trade_tape(book, t0).has_value());
    EXPECT_EQ(book.prints->size(), 1u);
}

TEST(AggregateTradeTape, BookChangeWithoutTradesKeepsThePrintsList) {
    LiveOrderBook book = new_book();
    book.trade_window.push_front(window_entry("100", "1"));
    book.prints_changed = true;
    book.changed = true;
    (void)aggregate_trade_tape(book, t0);
    const auto taken = book.prints;

    book.trade_window.push_front(window_entry("101", "1"));
    book.changed = true;
    const auto snapshot = aggregate_trade_tape(book, t0);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(book.prints, taken);
    EXPECT_EQ(book.prints->size(), 1u);
}

// One pending entry added at t0, aggregated `age` seconds later.
struct LifetimeCase {
    std::string_view name;
    bool in_flight;
    std::optional<std::string> client_id;
    int age_seconds;
    bool kept;
};

const LifetimeCase lifetime_cases[] = {
    {"in_flight_survives_34_s", true, std::nullopt, 34, true},
    {"in_flight_gone_at_35_s", true, std::nullopt, 35, false},
    {"answered_survives_1_s", false, std::nullopt, 1, true},
    {"answered_gone_at_2_s", false, std::nullopt, 2, false},
    {"untagged_client_id_is_short_lived", false, "abc-1", 2, false},
    {"stop_loss_tag_stays_a_day", false, "sl-1", 86'399, true},
    {"stop_loss_tag_gone_after_a_day", false, "sl-1", 86'400, false},
    {"bare_tag_counts_as_tagged", true, "tp-", 3'600, true},
};

class PendingExpiry : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(PendingExpiry, PrunedAtAggregation) {
    const auto& c = GetParam();
    LiveOrderBook book = new_book();
    PendingOrder entry;
    entry.order.order_id = "local-1";
    entry.order.client_id = c.client_id;
    entry.added_at = t0;
    entry.in_flight = c.in_flight;
    book.pending_orders.push_back(entry);
    book.changed = true;

    ASSERT_TRUE(aggregate_trade_tape(book, t0 + seconds{c.age_seconds}).has_value());
    EXPECT_EQ(book.pending_orders.size(), c.kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Aggregation, PendingExpiry, ::testing::ValuesIn(lifetime_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AggregateTradeTape, PruningKeepsTheOrderOfSurvivors) {
    LiveOrderBook book = new_book();
    for (const auto* id : {"a", "expired", "b", "c"}) {
        PendingOrder entry;
        entry.order.order_id = id;
        entry.added_at = std::string_view(id) == "expired" ? t0 - seconds{10} : t0;
        book.pending_orders.push_back(entry);
    }
    book.changed = true;
    (void)aggregate_trade_tape(book, t0 + seconds{1});

    std::vector<std::string> ids;
    for (const auto& e : book.pending_orders) ids.push_back(e.order.order_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
