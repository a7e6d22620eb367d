#include "core/exchanges/types/user_data_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/user_data_fingerprint.h"

namespace {

using namespace quelt_core::exchanges::types;
using quelt_core::util::Decimal;
using namespace std::chrono_literals;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

UtcTime at(std::chrono::nanoseconds since_epoch) { return UtcTime{since_epoch}; }

AccountOrder order(std::string symbol, std::string id, std::string_view qty = "1") {
    AccountOrder o;
    o.order_id = std::move(id);
    o.symbol = std::move(symbol);
    o.price = dec("100");
    o.qty = dec(qty);
    o.time = at(1'700'000'000s);
    return o;
}

AccountTrade trade(std::string id, std::string_view price) {
    return AccountTrade{id, "BTCUSDT", dec(price), dec("1"), dec("0"), dec("0.1"), Side::Buy, at(1'700'000'000s)};
}

// --- The hash itself: SipHash-1-3 with zero keys, checked against the
// reference implementation's outputs (block boundary and tail cases).

struct SipCase {
    std::string_view name;
    std::string_view bytes;
    std::uint64_t expected;
};
void PrintTo(const SipCase& c, std::ostream* os) { *os << c.name; }

constexpr SipCase sip_cases[] = {
    {"one_byte", "a", 0x407448d2b89b1813ULL},
    {"one_block", "abcdefgh", 0x3f7b849c0b8e35eaULL},
    {"two_blocks_and_tail", "0123456789abcdef\xff", 0x3cdd3ee8e7c8d0cbULL},
};

class SipHash13 : public ::testing::TestWithParam<SipCase> {};

TEST_P(SipHash13, MatchesReference) {
    const auto& c = GetParam();
    FingerprintHasher whole;
    whole.write_bytes({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    EXPECT_EQ(whole.finish(), c.expected);
    // Fed byte by byte, the stream must give the same digest.
    FingerprintHasher pieces;
    for (const char ch : c.bytes) pieces.write_u8(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(pieces.finish(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fingerprint, SipHash13, ::testing::ValuesIn(sip_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a take reports after one in-place change of a taken state.

struct TakeCase {
    std::string_view name;
    std::function<void(UserDataState&)> change;
    std::array<bool, 4> changed;  // trades, orders, positions, balances
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

UserDataState filled_state() {
    UserDataState s;
    s.trades = {trade("1", "100"), trade("2", "101")};
    apply_open_order_update(s, order("BTCUSDT", "a"));
    apply_open_order_update(s, order("BTCUSDT", "b"));
    apply_open_order_update(s, order("ETHUSDT", "c"));
    s.positions = index_positions_by_symbol({UnifiedPosition{std::nullopt, "BTCUSDT", dec("100"), dec("-2"),
                                                             std::nullopt, std::nullopt}});
    apply_balance_update(s, Balance{"USDT", dec("1.50"), dec("0")});
    apply_balance_update(s, Balance{"BTC", dec("0.1"), dec("0.2")});
    return s;
}

const TakeCase take_cases[] = {
    {"nothing", [](UserDataState&) {}, {false, false, false, false}},
    {"balance_rewritten_equal",
     [](UserDataState& s) { apply_balance_update(s, Balance{"BTC", dec("0.1"), dec("0.2")}); },
     {false, false, false, false}},
    {"trailing_zero_dropped",
     [](UserDataState& s) { apply_balance_update(s, Balance{"USDT", dec("1.5"), dec("0")}); },
     {false, false, false, false}},
    {"trailing_zeros_added",
     [](UserDataState& s) { apply_balance_update(s, Balance{"USDT", dec("1.5000"), dec("0.000")}); },
     {false, false, false, false}},
    {"negative_zero_is_zero", [](UserDataState& s) { s.balances["USDT"].used = -dec("0.00"); },
     {false, false, false, false}},
    {"empty_inner_order_map", [](UserDataState& s) { (void)s.open_orders["XRPUSDT"]; }, {false, false, false, false}},
    {"extra_flag_only", [](UserDataState& s) { s.extra_flag = true; }, {false, false, false, false}},
    {"balance_value", [](UserDataState& s) { apply_balance_update(s, Balance{"USDT", dec("1.51"), dec("0")}); },
     {false, false, false, true}},
    {"balance_removed", [](UserDataState& s) { apply_balance_update(s, Balance{"BTC", dec("0"), dec("0")}); },
     {false, false, false, true}},
    {"trades_reordered", [](UserDataState& s) { std::swap(s.trades[0], s.trades[1]); }, {true, false, false, false}},
    {"trade_appended", [](UserDataState& s) { s.trades.push_back(trade("3", "99")); }, {true, false, false, false}},
    {"trade_time_one_nanosecond", [](UserDataState& s) { s.trades[0].time += 1ns; }, {true, false, false, false}},
    {"trade_text_boundary_moved",
     [](UserDataState& s) {
         // "1"+"BTCUSDT" against "1B"+"TCUSDT": the terminator keeps them apart.
         s.trades[0].order_id = "1B";
         s.trades[0].symbol = "TCUSDT";
     },
     {true, false, false, false}},
    {"order_qty", [](UserDataState& s) { s.open_orders["BTCUSDT"]["a"].qty = dec("0.5"); },
     {false, true, false, false}},
    {"order_trigger_set", [](UserDataState& s) { s.open_orders["BTCUSDT"]["a"].trigger_price = dec("0"); },
     {false, true, false, false}},
    {"order_reduce_only", [](UserDataState& s) { s.open_orders["ETHUSDT"]["c"].reduce_only = true; },
     {false, true, false, false}},
    {"order_removed", [](UserDataState& s) { remove_open_order(s, "ETHUSDT", "c"); }, {false, true, false, false}},
    {"order_added", [](UserDataState& s) { apply_open_order_update(s, order("XRPUSDT", "d")); },
     {false, true, false, false}},
    {"position_sign", [](UserDataState& s) { s.positions["BTCUSDT"].amount = dec("2"); },
     {false, false, true, false}},
    {"position_id_present", [](UserDataState& s) { s.positions["BTCUSDT"].id = ""; }, {false, false, true, false}},
    {"positions_replaced_equal",
     [](UserDataState& s) {
         s.positions = index_positions_by_symbol({UnifiedPosition{std::nullopt, "BTCUSDT", dec("100.0"),
                                                                  dec("-2.00"), std::nullopt, std::nullopt}});
     },
     {false, false, false, false}},
    {"every_part",
     [](UserDataState& s) {
         s.trades.clear();
         s.open_orders.clear();
         s.positions.clear();
         s.balances.clear();
     },
     {true, true, true, true}},
};

class UserDataTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(UserDataTake, ReportsOnlyRealChanges) {
    const auto& c = GetParam();
    const auto handles = new_user_data_handles();
    publish_user_data_state(handles, filled_state());
    const auto first = take_user_data_update(handles);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->trades_changed && first->orders_changed && first->positions_changed &&
                first->balances_changed);

    ASSERT_TRUE(update_user_data_state(handles, c.change));
    const auto second = take_user_data_update(handles);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->trades_changed, c.changed[0]);
    EXPECT_EQ(second->orders_changed, c.changed[1]);
    EXPECT_EQ(second->positions_changed, c.changed[2]);
    EXPECT_EQ(second->balances_changed, c.changed[3]);
    EXPECT_FALSE(second->fingerprints.has_value());

    // Changed parts travel whole; unchanged parts travel empty.
    const auto held = snapshot_user_data_state(*handles.slot).value();
    EXPECT_EQ(second->trades, c.changed[0] ? held.trades : std::vector<AccountTrade>{});
    EXPECT_EQ(second->open_orders, c.changed[1] ? held.open_orders : OpenOrdersBySymbol{});
    EXPECT_EQ(second->positions, c.changed[2] ? held.positions : PositionsBySymbol{});
    EXPECT_EQ(second->balances, c.changed[3] ? held.balances : BalancesByAsset{});
    EXPECT_EQ(second->extra_flag, held.extra_flag);

    // The change was taken once.
    ASSERT_TRUE(update_user_data_state(handles, [](UserDataState&) {}));
    const auto third = take_user_data_update(handles);
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->trades_changed || third->orders_changed || third->positions_changed ||
                 third->balances_changed);
}

INSTANTIATE_TEST_SUITE_P(Fingerprint, UserDataTake, ::testing::ValuesIn(take_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDataTakeProtocol, FreshEmptyStateGivesFourEmptyFlaggedParts) {
    const auto handles = new_user_data_handles();
    EXPECT_FALSE(take_user_data_update(handles).has_value()) << "nothing published yet";
    publish_user_data_state(handles, UserDataState{});
    EXPECT_TRUE(handles.state_changed->load());
    const auto got = take_user_data_update(handles);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, UserDataState{});  // empty parts, all four flags up, no fingerprints
    EXPECT_FALSE(take_user_data_update(handles).has_value()) << "second take with nothing raised";
}

TEST(UserDataTakeProtocol, RepublishingSameContentReportsEverything) {
    const auto handles = new_user_data_handles();
    publish_user_data_state(handles, filled_state());
    ASSERT_TRUE(take_user_data_update(handles).has_value());
    publish_user_data_state(handles, filled_state());
    const auto got = take_user_data_update(handles).value();
    EXPECT_TRUE(got.trades_changed && got.orders_changed && got.positions_changed && got.balances_changed);
    EXPECT_EQ(got.balances.size(), 2u);
}

TEST(UserDataTakeProtocol, ForcedRefreshReportsEverything) {
    const auto handles = new_user_data_handles();
    publish_user_data_state(handles, filled_state());
    ASSERT_TRUE(take_user_data_update(handles).has_value());
    force_user_data_refresh(handles);
    const auto got = take_user_data_update(handles).value();
    EXPECT_TRUE(got.trades_changed && got.orders_changed && got.positions_changed && got.balances_changed);
    EXPECT_EQ(got.open_orders.size(), 2u);
}

TEST(UserDataTakeProtocol, HeldSlotDefersTheTakeToTheNextTick) {
    const auto handles = new_user_data_handles();
    publish_user_data_state(handles, filled_state());

    std::promise<void> holding;
    std::promise<void> release;
    std::thread stream([&] {
        handles.slot->under_lock([&] {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    EXPECT_FALSE(take_user_data_update(handles).has_value());
    EXPECT_TRUE(handles.data_changed->load()) << "the raise must survive a take that found the slot held";
    release.set_value();
    stream.join();

    const auto got = take_user_data_update(handles);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->trades_changed);
}

TEST(UserDataTakeProtocol, RetiredSlotServesNothingUntilPublishedAgain) {
    const auto handles = new_user_data_handles();
    publish_user_data_state(handles, filled_state());
    ASSERT_TRUE(take_user_data_update(handles).has_value());
    handles.state_changed->store(false);

    ws::retire_stream_slot(handles);
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_FALSE(take_user_data_update(handles).has_value());
    EXPECT_FALSE(snapshot_user_data_state(*handles.slot).has_value());
    EXPECT_FALSE(update_user_data_state(handles, [](UserDataState& s) { s.trades.clear(); }))
        << "an event for a retired state is dropped";
    EXPECT_FALSE(handles.data_changed->load());

    publish_user_data_state(handles, filled_state());
    const auto snap = snapshot_user_data_state(*handles.slot);
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(snap->trades.size(), 2u) << "the dropped event must not have reached the state";
    EXPECT_TRUE(take_user_data_update(handles).has_value());
}

TEST(UserDataTakeProtocol, SnapshotKeepsFingerprintsAndFlags) {
    const auto handles = new_user_data_handles();
    auto state = filled_state();
    state.extra_flag = true;
    publish_user_data_state(handles, state);
    ASSERT_TRUE(take_user_data_update(handles).has_value());
    const auto snap = snapshot_user_data_state(*handles.slot).value();
    EXPECT_EQ(snap.fingerprints, hash_user_data_state_parts(state));
    EXPECT_TRUE(snap.extra_flag);
    EXPECT_EQ(snap.open_orders, state.open_orders);
}

// --- The helpers the streams change the state with.

struct RemoveCase {
    std::string_view name, symbol, order_id;
    std::vector<std::string> symbols_left;  // sorted
    std::size_t orders_left;
};
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

const RemoveCase remove_cases[] = {
    {"last_order_takes_symbol", "ETHUSDT", "c", {"BTCUSDT"}, 2},
    {"one_of_two", "BTCUSDT", "a", {"BTCUSDT", "ETHUSDT"}, 2},
    {"unknown_id", "BTCUSDT", "zz", {"BTCUSDT", "ETHUSDT"}, 3},
    {"unknown_symbol", "XRPUSDT", "a", {"BTCUSDT", "ETHUSDT"}, 3},
    {"id_of_another_symbol", "ETHUSDT", "a", {"BTCUSDT", "ETHUSDT"}, 3},
};

class RemoveOpenOrder : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveOpenOrder, KeepsNoEmptySymbol) {
    const auto& c = GetParam();
    auto s = filled_state();
    remove_open_order(s, c.symbol, c.order_id);
    std::vector<std::string> symbols;
    std::size_t orders = 0;
    for (const auto& [symbol, by_id] : s.open_orders) {
        symbols.push_back(symbol);
        orders += by_id.size();
        EXPECT_FALSE(by_id.empty());
    }
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, c.symbols_left);
    EXPECT_EQ(orders, c.orders_left);
}

INSTANTIATE_TEST_SUITE_P(UserData, RemoveOpenOrder, ::testing::ValuesIn(remove_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveOpenOrderEmpty, ChangesNothing) {
    UserDataState s;
    remove_open_order(s, "BTCUSDT", "a");
    EXPECT_TRUE(s.open_orders.empty());
}

struct OrderUpdateCase {
    std::string_view name;
    std::function<void(AccountOrder&)> earlier;  // shapes the stored order
    std::function<void(AccountOrder&)> update;   // shapes the event
    std::function<void(AccountOrder&)> expected;  // from the event
};
void PrintTo(const OrderUpdateCase& c, std::ostream* os) { *os << c.name; }

const OrderUpdateCase order_update_cases[] = {
    {"trigger_kept", [](AccountOrder& o) { o.trigger_price = dec("90"); }, [](AccountOrder&) {},
     [](AccountOrder& o) { o.trigger_price = dec("90"); }},
    {"trigger_replaced", [](AccountOrder& o) { o.trigger_price = dec("90"); },
     [](AccountOrder& o) { o.trigger_price = dec("95"); }, [](AccountOrder& o) { o.trigger_price = dec("95"); }},
    {"conditional_type_kept", [](AccountOrder& o) { o.order_type = OrderType::StopLimit; }, [](AccountOrder&) {},
     [](AccountOrder& o) { o.order_type = OrderType::StopLimit; }},
    {"non_limit_type_wins", [](AccountOrder& o) { o.order_type = OrderType::StopLimit; },
     [](AccountOrder& o) { o.order_type = OrderType::Market; },
     [](AccountOrder& o) { o.order_type = OrderType::Market; }},
    {"reduce_only_kept", [](AccountOrder& o) { o.reduce_only = true; }, [](AccountOrder&) {},
     [](AccountOrder& o) { o.reduce_only = true; }},
    {"client_id_kept_for_absent", [](AccountOrder& o) { o.client_id = "sl-1"; }, [](AccountOrder&) {},
     [](AccountOrder& o) { o.client_id = "sl-1"; }},
    {"client_id_kept_for_empty", [](AccountOrder& o) { o.client_id = "sl-1"; },
     [](AccountOrder& o) { o.client_id = ""; }, [](AccountOrder& o) { o.client_id = "sl-1"; }},
    {"empty_client_id_not_carried", [](AccountOrder& o) { o.client_id = ""; }, [](AccountOrder&) {},
     [](AccountOrder&) {}},
    {"new_client_id_wins", [](AccountOrder& o) { o.client_id = "sl-1"; },
     [](AccountOrder& o) { o.client_id = "tp-2"; }, [](AccountOrder& o) { o.client_id = "tp-2"; }},
    {"price_and_qty_from_event", [](AccountOrder&) {},
     [](AccountOrder& o) {
         o.price = dec("101");
         o.qty = dec("0.4");
     },
     [](AccountOrder& o) {
         o.price = dec("101");
         o.qty = dec("0.4");
     }},
};

class OpenOrderUpdate : public ::testing::TestWithParam<OrderUpdateCase> {};

TEST_P(OpenOrderUpdate, CompletesFromEarlierEntry) {
    const auto& c = GetParam();
    UserDataState s;
    auto earlier = order("BTCUSDT", "a");
    c.earlier(earlier);
    apply_open_order_update(s, earlier);
    auto event = order("BTCUSDT", "a");
    c.update(event);
    apply_open_order_update(s, event);
    auto expected = order("BTCUSDT", "a");
    c.expected(expected);
    ASSERT_EQ(s.open_orders.size(), 1u);
    ASSERT_EQ(s.open_orders["BTCUSDT"].size(), 1u);
    EXPECT_EQ(s.open_orders["BTCUSDT"]["a"], expected);
}

INSTANTIATE_TEST_SUITE_P(UserData, OpenOrderUpdate, ::testing::ValuesIn(order_update_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenOrderUpdateZeroQty, RemovesTheOrderAndEmptySymbol) {
    UserDataState s;
    apply_open_order_update(s, order("BTCUSDT", "a"));
    apply_open_order_update(s, order("BTCUSDT", "a", "0.000"));
    EXPECT_TRUE(s.open_orders.empty());
    apply_open_order_update(s, order("BTCUSDT", "never", "0"));
    EXPECT_TRUE(s.open_orders.empty()) << "a zero update of an unknown order must not leave an empty symbol";
}

struct BalanceCase {
    std::string_view name;
    std::optional<Balance> earlier;
    Balance update;
    std::optional<Balance> expected;
};
void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

const BalanceCase balance_cases[] = {
    {"stored", std::nullopt, {"USDT", dec("1"), dec("2")}, Balance{"USDT", dec("1"), dec("2")}},
    {"replaced", Balance{"USDT", dec("1"), dec("2")}, {"USDT", dec("3"), dec("0")},
     Balance{"USDT", dec("3"), dec("0")}},
    {"zero_sum_removes", Balance{"USDT", dec("1"), dec("2")}, {"USDT", dec("0.00"), dec("0")}, std::nullopt},
    {"opposite_signs_sum_to_zero", Balance{"USDT", dec("1"), dec("2")}, {"USDT", dec("-1"), dec("1")}, std::nullopt},
    {"zero_for_absent_stays_absent", std::nullopt, {"USDT", dec("0"), dec("0")}, std::nullopt},
    {"only_used", std::nullopt, {"USDT", dec("0"), dec("5")}, Balance{"USDT", dec("0"), dec("5")}},
    {"sum_beyond_range_kept", std::nullopt, {"USDT", Decimal::max_value(), Decimal::max_value()},
     Balance{"USDT", Decimal::max_value(), Decimal::max_value()}},
};

class BalanceUpdate : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceUpdate, StoresOrRemoves) {
    const auto& c = GetParam();
    UserDataState s;
    apply_balance_update(s, Balance{"BTC", dec("1"), dec("0")});
    if (c.earlier) apply_balance_update(s, *c.earlier);
    apply_balance_update(s, c.update);
    const auto it = s.balances.find(c.update.asset);
    ASSERT_EQ(it != s.balances.end(), c.expected.has_value());
    if (c.expected) {
        EXPECT_EQ(it->second, *c.expected);
    }
    EXPECT_EQ(s.balances.count("BTC"), 1u) << "other assets are untouched";
}

INSTANTIATE_TEST_SUITE_P(UserData, BalanceUpdate, ::testing::ValuesIn(balance_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndexPositionsBySymbol, LaterPositionOfASymbolWins) {
    const auto map = index_positions_by_symbol({
        UnifiedPosition{std::nullopt, "BTCUSDT", dec("100"), dec("1"), std::nullopt, std::nullopt},
        UnifiedPosition{std::nullopt, "ETHUSDT", dec("10"), dec("-3"), std::nullopt, std::nullopt},
        UnifiedPosition{"p2", "BTCUSDT", dec("105"), dec("2"), std::nullopt, dec("7")},
    });
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("BTCUSDT"), (UnifiedPosition{"p2", "BTCUSDT", dec("105"), dec("2"), std::nullopt, dec("7")}));
    EXPECT_EQ(map.at("ETHUSDT").amount, dec("-3"));
    EXPECT_TRUE(index_positions_by_symbol({}).empty());
}

// --- The summary line. Single-key maps keep the expected text independent
// of hash iteration order.

struct SummaryCase {
    std::string_view name;
    std::function<void(UserDataState&)> fill;
    std::string_view expected;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

const SummaryCase summary_cases[] = {
    {"empty", [](UserDataState&) {}, "No data"},
    {"trades_only", [](UserDataState& s) { s.trades.assign(12, trade("1", "1")); }, "Last trades: [12]"},
    {"all_four",
     [](UserDataState& s) {
         apply_open_order_update(s, order("BTCUSDT", "a"));
         s.positions = index_positions_by_symbol(
             {UnifiedPosition{std::nullopt, "ETHUSDT", dec("1"), dec("1"), std::nullopt, std::nullopt}});
         apply_balance_update(s, Balance{"USDT", dec("1"), dec("0")});
         s.trades.push_back(trade("1", "1"));
     },
     "Orders: [BTCUSDT] | Positions: [ETHUSDT] | Balance: [USDT] | Last trades: [1]"},
    {"orders_removed_to_nothing",
     [](UserDataState& s) {
         apply_open_order_update(s, order("BTCUSDT", "a"));
         remove_open_order(s, "BTCUSDT", "a");
         apply_balance_update(s, Balance{"USDT", dec("1"), dec("0")});
     },
     "Balance: [USDT]"},
};

class UserDataSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(UserDataSummary, PrintsNonEmptyParts) {
    const auto& c = GetParam();
    UserDataState s;
    c.fill(s);
    EXPECT_EQ(to_string(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(UserData, UserDataSummary, ::testing::ValuesIn(summary_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDataSummaryTwoSymbols, JoinsKeysWithComma) {
    UserDataState s;
    apply_open_order_update(s, order("BTCUSDT", "a"));
    apply_open_order_update(s, order("ETHUSDT", "b"));
    const auto line = to_string(s);
    EXPECT_TRUE(line == "Orders: [BTCUSDT, ETHUSDT]" || line == "Orders: [ETHUSDT, BTCUSDT]") << line;
}

}  // namespace
