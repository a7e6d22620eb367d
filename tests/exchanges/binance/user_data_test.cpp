#include "exchanges/binance/user_data.h"

#include <gtest/gtest.h>

#include "core/exchanges/types/kline.h"

namespace {

namespace types = quelt_core::exchanges::types;
namespace item = binance::user_data_item;
using binance::BinanceUserDataMarket;

std::optional<binance::BinanceUserDataItem> convert(std::string_view event, BinanceUserDataMarket market) {
    auto read = binance::read_binance_user_data_event(event, market);
    EXPECT_TRUE(read) << read.error();
    if (!read) return std::nullopt;
    return binance::binance_convert_user_data_event(*read, market);
}

std::string spot_report(std::string_view status, std::string_view commission, std::string_view asset) {
    return R"({"e":"executionReport","E":1700000000001,"s":"BTCUSDT","c":"sl-abc","S":"SELL","o":"STOP_LOSS_LIMIT",)"
           R"("q":"2.00000000","p":"0.00000000","P":"41000.50","X":")" + std::string(status) +
           R"(","i":4242,"l":"0.50000000","z":"0.75000000","L":"41001.00000000","n":")" + std::string(commission) +
           R"(","N":)" + (asset.empty() ? std::string("null") : "\"" + std::string(asset) + "\"") +
           R"(,"T":1700000000000})";
}

// A fill is attached only for the two fill statuses, and its fee counts
// only in the listed stable assets.
struct FillCase {
    std::string_view name, status, commission, asset;
    bool has_fill;
    std::string_view fee;
};

class BinanceOrderUpdateFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(BinanceOrderUpdateFill, MatchesTable) {
    const auto& c = GetParam();
    const auto converted = convert(spot_report(c.status, c.commission, c.asset), BinanceUserDataMarket::Spot);
    ASSERT_TRUE(converted);
    const auto& order_item = std::get<item::OrderItem>(*converted);
    ASSERT_EQ(order_item.fill.has_value(), c.has_fill);
    if (!c.has_fill) return;
    EXPECT_EQ(order_item.fill->fee, *quelt_core::util::Decimal::parse(c.fee)) << order_item.fill->fee.to_string();
}

INSTANTIATE_TEST_SUITE_P(Binance, BinanceOrderUpdateFill,
                         ::testing::ValuesIn(std::vector<FillCase>{
                             {"new_has_no_fill", "NEW", "0", "USDT", false, ""},
                             {"canceled_has_no_fill", "CANCELED", "0", "USDT", false, ""},
                             {"expired_has_no_fill", "EXPIRED", "0", "USDT", false, ""},
                             {"negative_usdt_fee_made_positive", "FILLED", "-0.02", "USDT", true, "0.02"},
                             {"fdusd_counts", "PARTIALLY_FILLED", "0.5", "FDUSD", true, "0.5"},
                             {"usd_counts", "FILLED", "0.1", "USD", true, "0.1"},
                             {"bnb_fee_is_zero", "FILLED", "0.001", "BNB", true, "0"},
                             {"no_commission_asset_is_zero", "FILLED", "0.3", "", true, "0"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinanceOrderUpdateConvert, SpotOrderAndFillFields) {
    const auto converted = convert(spot_report("PARTIALLY_FILLED", "0.1", "USDT"), BinanceUserDataMarket::Spot);
    ASSERT_TRUE(converted);
    const auto& [order, fill] = std::get<item::OrderItem>(*converted);
    EXPECT_EQ(order.order_id, "4242");
    EXPECT_EQ(order.symbol, "BTCUSDT");
    EXPECT_EQ(order.client_id, std::optional<std::string>("sl-abc"));
    EXPECT_EQ(order.side, types::Side::Sell);
    EXPECT_EQ(order.price.to_string(), "41000.50");  // the limit price is zero, so the stop price
    EXPECT_EQ(order.qty, *quelt_core::util::Decimal::parse("1.25"));
    EXPECT_EQ(order.order_type, types::OrderType::StopLimit);
    EXPECT_EQ(order.time, types::utc_time_from_unix_millis(1700000000000));
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->order_id, "4242");
    EXPECT_EQ(fill->price, *quelt_core::util::Decimal::parse("41001"));
    EXPECT_EQ(fill->qty, *quelt_core::util::Decimal::parse("0.5"));
    EXPECT_TRUE(fill->pnl.is_zero());
}

TEST(BinanceOrderUpdateConvert, FuturesOrderTradeUpdateCarriesRealisedProfit) {
    const auto converted = convert(
        R"({"e":"ORDER_TRADE_UPDATE","E":1,"T":1700000000000,"o":{"s":"ETHUSDT","c":"tp-1","S":"BUY",)"
        R"("o":"TAKE_PROFIT","q":"3","p":"2000.5","sp":"1990","ap":"2000.4","X":"FILLED","i":99,"l":"3","z":"3",)"
        R"("L":"0","n":"0.12","N":"USDT","T":1700000000002,"R":true,"rp":"-1.25"}})",
        BinanceUserDataMarket::UsdmFutures);
    ASSERT_TRUE(converted);
    const auto& [order, fill] = std::get<item::OrderItem>(*converted);
    EXPECT_EQ(order.order_type, types::OrderType::StopLimit);
    EXPECT_EQ(order.price.to_string(), "2000.5");
    EXPECT_TRUE(order.qty.is_zero());
    EXPECT_TRUE(order.reduce_only);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->price.to_string(), "2000.5");  // no last price: the order's
    EXPECT_EQ(fill->pnl.to_string(), "-1.25");
    EXPECT_EQ(fill->side, types::Side::Buy);
}

TEST(BinanceAccountUpdateConvert, DecimalsNormalisedAndSpotHasNoPositions) {
    const auto spot = convert(R"({"e":"outboundAccountPosition","E":1,"u":1,"B":[)"
                              R"({"a":"BTC","f":"0.00100000","l":"0.00000000"},{"a":"USDT","f":"1.50000000","l":"2.000"}]})",
                              BinanceUserDataMarket::Spot);
    ASSERT_TRUE(spot);
    const auto& account = std::get<item::AccountItem>(*spot);
    ASSERT_EQ(account.balances.size(), 2u);
    EXPECT_EQ(account.balances[0].asset, "BTC");
    EXPECT_EQ(account.balances[0].free.to_string(), "0.001");
    EXPECT_EQ(account.balances[0].used.to_string(), "0");
    EXPECT_EQ(account.balances[1].free.to_string(), "1.5");
    EXPECT_EQ(account.balances[1].used.to_string(), "2");
    EXPECT_TRUE(account.positions.empty());

    const auto futures = convert(R"({"e":"ACCOUNT_UPDATE","E":1,"T":2,"a":{"m":"ORDER",)"
                                 R"("B":[{"a":"USDT","wb":"120.50000000","cw":"100.00000000","bc":"0"}],)"
                                 R"("P":[{"s":"BTCUSDT","pa":"-0.0100","ep":"42000.00","up":"1.2000","ps":"BOTH"}]}})",
                                 BinanceUserDataMarket::UsdmFutures);
    ASSERT_TRUE(futures);
    const auto& f = std::get<item::AccountItem>(*futures);
    ASSERT_EQ(f.balances.size(), 1u);
    EXPECT_EQ(f.balances[0].free.to_string(), "100");
    EXPECT_EQ(f.balances[0].used.to_string(), "20.5");
    ASSERT_EQ(f.positions.size(), 1u);
    EXPECT_EQ(f.positions[0].symbol, "BTCUSDT");
    EXPECT_EQ(f.positions[0].amount.to_string(), "-0.01");
    EXPECT_EQ(f.positions[0].price.to_string(), "42000");
}

TEST(BinanceUserDataConvert, AlgoAndOcoItems) {
    const auto algo = convert(R"({"e":"ALGO_UPDATE","T":5,"E":6,"o":{"caid":"sl-x","aid":2146760,"at":"CONDITIONAL",)"
                              R"("o":"STOP_MARKET","s":"BNBUSDT","S":"SELL","q":"0.01","X":"NEW","tp":"750","p":"0","R":true}})",
                              BinanceUserDataMarket::UsdmFutures);
    ASSERT_TRUE(algo);
    const auto& a = std::get<item::AlgoUpdateItem>(*algo);
    EXPECT_EQ(a.algo_id, "2146760");
    EXPECT_EQ(a.update.client_algo_id, std::optional<std::string>("sl-x"));
    EXPECT_EQ(a.update.trigger_price.to_string(), "750");

    const auto oco = convert(R"({"e":"listStatus","E":1,"s":"ETHBTC","g":2,"c":"OCO","l":"EXEC_STARTED","L":"EXECUTING",)"
                             R"("r":"NONE","C":"list-1","T":3,"O":[{"s":"ETHBTC","i":17,"c":"leg-a"},{"s":"ETHBTC","i":18,"c":"leg-b"}]})",
                             BinanceUserDataMarket::Spot);
    ASSERT_TRUE(oco);
    const auto& o = std::get<item::OcoListItem>(*oco);
    EXPECT_EQ(o.order_list_id, "2");
    ASSERT_EQ(o.legs.size(), 2u);
    EXPECT_EQ(o.legs[1].order_id, "18");
    EXPECT_EQ(o.legs[1].client_order_id, "leg-b");
}

TEST(BinanceUserDataConvert, KindsThatDoNotPassGiveNothing) {
    const std::pair<std::string_view, BinanceUserDataMarket> cases[] = {
        {R"({"e":"balanceUpdate","E":1,"a":"BTC","d":"1"})", BinanceUserDataMarket::Spot},
        {R"({"e":"UNKNOWN","E":1})", BinanceUserDataMarket::UsdmFutures},
        {R"({"e":"MARGIN_CALL","E":1})", BinanceUserDataMarket::UsdmFutures},
        // Each market reads only its own kinds.
        {R"({"e":"ACCOUNT_UPDATE","E":1})", BinanceUserDataMarket::Spot},
        {R"({"e":"listenKeyExpired","E":1,"listenKey":"abc"})", BinanceUserDataMarket::UsdmFutures},
    };
    for (const auto& [event, market] : cases) EXPECT_FALSE(convert(event, market)) << event;

    const auto expired = binance::read_binance_user_data_event(R"({"e":"listenKeyExpired","E":1})",
                                                               BinanceUserDataMarket::UsdmFutures);
    ASSERT_TRUE(expired);
    EXPECT_TRUE(std::holds_alternative<binance::user_data_event::ListenKeyExpired>(*expired));
}

// The venue's looser forms read through the records' rules: decimals as
// numbers, the status as its index, prices the order lacks left out, the
// order's time taken from the event when the order's is zero.
TEST(BinanceUserDataWire, LooserFormsReadThroughTheRules) {
    const auto spot = binance::read_binance_user_data_event(
        R"({"e":"executionReport","s":"X","S":"BUY","o":"MARKET","q":2.50,"X":1,"i":7,"T":9,"N":null})",
        BinanceUserDataMarket::Spot);
    ASSERT_TRUE(spot) << spot.error();
    const auto& order = std::get<binance::user_data_event::ExecutionReport>(*spot).order;
    EXPECT_EQ(order.quantity.to_string(), "2.50");
    EXPECT_EQ(order.status, binance::BinanceOrderStatus::Filled);
    EXPECT_TRUE(order.price.is_zero() && order.stop_price.is_zero() && order.last_filled_price.is_zero());
    EXPECT_FALSE(order.client_id || order.commission || order.commission_asset);

    const auto futures = binance::read_binance_user_data_event(
        R"({"e":"ORDER_TRADE_UPDATE","T":42,"o":{"s":"X","S":"SELL","o":"LIMIT","q":"1","X":"NEW","i":3,"T":0}})",
        BinanceUserDataMarket::UsdmFutures);
    ASSERT_TRUE(futures) << futures.error();
    EXPECT_EQ(std::get<binance::user_data_event::OrderTradeUpdate>(*futures).order.time_ms, 42);
}

// A malformed event of a known kind names what was wrong in the codec's words.
TEST(BinanceUserDataWire, MalformedEventsNameTheirField) {
    const std::tuple<std::string_view, BinanceUserDataMarket, std::string_view> cases[] = {
        {R"({"E":1})", BinanceUserDataMarket::Spot, "missing field `e`"},
        {R"({"e":5})", BinanceUserDataMarket::UsdmFutures, "invalid type: integer `5`, expected a string"},
        {R"({"e":"executionReport","s":"X","S":"BUY","o":"LIMIT","X":"NEW","i":1,"T":1})",
         BinanceUserDataMarket::Spot, "missing field `q`"},
        {R"({"e":"ACCOUNT_UPDATE","a":{"B":[{"a":"USDT","wb":"x","cw":"1"}]}})", BinanceUserDataMarket::UsdmFutures,
         R"(invalid value: string "x", expected a decimal)"},
        {R"({"e":"listStatus","g":1,"O":[{"s":"X","i":"17","c":"a"}]})", BinanceUserDataMarket::Spot,
         R"(invalid type: string "17", expected i64)"},
    };
    for (const auto& [event, market, error] : cases) {
        const auto read = binance::read_binance_user_data_event(event, market);
        ASSERT_FALSE(read) << event;
        EXPECT_EQ(read.error(), error) << event;
    }
}

TEST(BinanceUserDataFrames, SpotFramesAreRepliesOrWrappedEvents) {
    const auto reply = binance::parse_binance_spot_user_data_frame(R"({"id":"x","status":200,"result":{}})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(std::holds_alternative<binance::BinanceWsApiResponse>(*reply));

    const auto event = binance::parse_binance_spot_user_data_frame(
        R"({"subscriptionId":0,"event":{"e":"outboundAccountPosition","E":1,"u":1,"B":[]}})");
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<binance::BinanceUserDataEvent>(*event));

    const auto neither = binance::parse_binance_spot_user_data_frame(R"({"e":"executionReport"})");
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error(), "data did not match any variant of untagged enum WsMessage");

    const auto malformed = binance::parse_binance_spot_user_data_frame(R"({"event":{"e":"executionReport","s":"X"}})");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error(), "missing field `S`");
}

}  // namespace
