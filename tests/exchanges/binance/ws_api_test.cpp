#include "exchanges/binance/ws_api.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "binance_test_support.h"
#include "exchanges/binance/error.h"
#include "exchanges/binance/ws/request_channel.h"

namespace {

namespace json = boost::json;
using binance::BinanceError;
using binance::BinanceOrderStatus;
using binance::BinanceWsApiMethod;
using binance::BinanceWsApiParams;
using binance::BinanceWsApiRequest;
using binance_test::doc_credentials;
using binance_test::doc_signature;
using binance_test::doc_timestamp;

using binance_test::hmac_hex;

TEST(BinanceWsApiSignature, MatchesTheVenuesPublishedExample) {
    const auto auth = binance::binance_ws_api_signature_payload(binance_test::doc_order_params(), doc_credentials,
                                                                doc_timestamp);
    EXPECT_EQ(auth.signature, doc_signature);
    EXPECT_EQ(auth.api_key, doc_credentials.api_key);
    EXPECT_EQ(auth.timestamp, doc_timestamp);
}

// Each value kind is written into the signed text its own way; the text is
// checked through the signature it yields.
struct PayloadCase {
    std::string_view name;
    BinanceWsApiParams params;
    std::string_view payload;
};

class BinanceWsApiSignedText : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(BinanceWsApiSignedText, SignsTheSortedKeyValueText) {
    const auto& c = GetParam();
    const binance::BinanceCredentials credentials{"key", "secret"};
    const auto auth = binance::binance_ws_api_signature_payload(c.params, credentials, 5);
    EXPECT_EQ(auth.signature, hmac_hex("secret", c.payload)) << c.payload;
}

INSTANTIATE_TEST_SUITE_P(
    Binance, BinanceWsApiSignedText,
    ::testing::ValuesIn(std::vector<PayloadCase>{
        {"empty_params", {}, "apiKey=key&timestamp=5"},
        {"text_bare_and_sorted_bytewise", {{"b", "x y"}, {"Z", "up"}, {"a", "\"q\""}},
         "Z=up&a=\"q\"&apiKey=key&b=x y&timestamp=5"},
        {"numbers_in_json_form", {{"n", 100}, {"m", -7}, {"f", 1.5}}, "apiKey=key&f=1.5E0&m=-7&n=100&timestamp=5"},
        {"booleans_and_others", {{"t", true}, {"u", false}, {"v", nullptr}, {"w", json::array{1}}},
         "apiKey=key&t=true&timestamp=5&u=false&v=&w="},
        {"own_api_key_and_timestamp_replaced", {{"apiKey", "other"}, {"timestamp", 1}}, "apiKey=key&timestamp=5"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinanceWsApiRequest, WireFormIsIdMethodThenSortedParams) {
    BinanceWsApiRequest request{"r-1", BinanceWsApiMethod::OrderPlace, binance_test::doc_order_params()};
    binance::binance_ws_api_sign(request, doc_credentials, doc_timestamp);
    EXPECT_EQ(binance::binance_ws_api_request_json(request),
              R"({"id":"r-1","method":"order.place","params":{"apiKey":")" + doc_credentials.api_key +
                  R"(","newOrderRespType":"ACK","price":"52000.00","quantity":"0.01000000","recvWindow":100,)"
                  R"("side":"SELL","signature":")" + std::string(doc_signature) +
                  R"(","symbol":"BTCUSDT","timeInForce":"GTC","timestamp":1645423376532,"type":"LIMIT"}})");

    const std::pair<BinanceWsApiMethod, std::string_view> names[] = {
        {BinanceWsApiMethod::SubscribeSignature, "userDataStream.subscribe.signature"},
        {BinanceWsApiMethod::UserDataStreamPing, "userDataStream.ping"},
        {BinanceWsApiMethod::Ping, "ping"},
        {BinanceWsApiMethod::OrderPlace, "order.place"},
        {BinanceWsApiMethod::OrderCancel, "order.cancel"},
        {BinanceWsApiMethod::OpenOrdersCancelAll, "openOrders.cancelAll"},
    };
    for (const auto& [method, name] : names) EXPECT_EQ(binance::binance_ws_api_method_name(method), name);
    EXPECT_EQ(binance::ws::binance_ws_api_ping_request().payload, R"({"id":"ping","method":"ping","params":{}})");
}

TEST(BinanceWsApiRequest, KeepAliveRequestHasAFreshUuidAndOnlyTheKey) {
    const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const auto request = binance::binance_ws_api_request_with_id("k1");
        EXPECT_TRUE(std::regex_match(request.id, uuid_v4)) << request.id;
        EXPECT_EQ(request.method, BinanceWsApiMethod::UserDataStreamPing);
        ASSERT_EQ(request.params.size(), 1u);
        EXPECT_EQ(request.params.at("apiKey"), json::value("k1"));
        ids.insert(request.id);
    }
    EXPECT_EQ(ids.size(), 3u);

    const auto params = binance::binance_ws_api_add_auth_params({{"symbol", "X"}}, "k", "sig", 9);
    EXPECT_EQ(json::serialize(json::value_from(params)), R"({"apiKey":"k","signature":"sig","symbol":"X","timestamp":9})");
}

TEST(BinanceOrderStatusRead, TextAndNumberForms) {
    const std::pair<std::string_view, BinanceOrderStatus> cases[] = {
        {R"("NEW")", BinanceOrderStatus::New},          {R"("FILLED")", BinanceOrderStatus::Filled},
        {R"("PARTIALLY_FILLED")", BinanceOrderStatus::PartiallyFilled},
        {R"("CANCELED")", BinanceOrderStatus::Canceled}, {R"("EXPIRED")", BinanceOrderStatus::Other},
        {"0", BinanceOrderStatus::New},                  {"2", BinanceOrderStatus::PartiallyFilled},
        {"3", BinanceOrderStatus::Canceled},             {"7", BinanceOrderStatus::Other},
        {"-1", BinanceOrderStatus::Other},               {"null", BinanceOrderStatus::Other},
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(binance::read_binance_order_status(text), status) << text;

    const auto payload = binance::read_binance_order_payload(
        {R"({"symbol":"BTCUSDT","orderId":12345678901,"status":"EXPIRED","price":"1"})"});
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->order_id, "12345678901");
    EXPECT_EQ(payload->status, BinanceOrderStatus::Other);
    EXPECT_FALSE(binance::read_binance_order_payload({R"({"symbol":"X","status":"NEW"})"}));
}

// How each frame of an order-command connection reaches its consumer.
struct ReplyCase {
    std::string_view name;
    std::string_view frame;
    bool yields = true;
    bool is_reply = true;
    std::optional<std::string_view> id;
    std::string_view outcome;  // "result:<json>", "none", or the error's Display text
};

class BinanceWsApiMapReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(BinanceWsApiMapReply, MatchesTable) {
    const auto& c = GetParam();
    auto item = binance::ws::binance_ws_api_map_reply(exchange_core::ws::WsText{std::string(c.frame)});
    ASSERT_EQ(item.has_value(), c.yields);
    if (!item) return;
    ASSERT_EQ(item->has_value(), c.is_reply);
    if (!c.is_reply) {
        EXPECT_TRUE(item->error().to_string().starts_with(c.outcome)) << item->error().to_string();
        return;
    }
    const auto& reply = **item;
    EXPECT_EQ(reply.id, c.id ? std::optional<std::string>(c.id) : std::nullopt);
    std::string got;
    if (!reply.outcome) got = reply.outcome.error().to_string();
    else if (!*reply.outcome) got = "none";
    else got = "result:" + (*reply.outcome)->text;
    EXPECT_EQ(got, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Binance, BinanceWsApiMapReply,
    ::testing::ValuesIn(std::vector<ReplyCase>{
        {"order_result", R"({"id":"o-1","status":200,"result":{"symbol":"BTCUSDT","orderId":7,"status":"NEW"}})",
         true, true, "o-1", R"(result:{"symbol":"BTCUSDT","orderId":7,"status":"NEW"})"},
        {"ping_ack_without_result", R"({"id":"ping","status":200})", true, true, "ping", "none"},
        {"other_id_without_result", R"({"id":"o-2","status":200})", false},
        {"no_id_no_error", R"({"status":200,"result":null})", false},
        {"benign_cancel_race_text", R"({"id":"c-1","status":400,"error":{"code":-2011,"msg":"unknown order sent"}})",
         true, true, "c-1", "Binance Error: -2011. Msg: unknown order sent"},
        {"error_without_id", R"({"id":null,"status":400,"error":{"code":-1021,"msg":"Timestamp outside"}})", true,
         true, std::nullopt, "Binance Error: -1021. Msg: Timestamp outside"},
        {"ping_refused", R"({"id":"ping","status":429,"error":{"code":-1003,"msg":"Too many"}})", true, true, "ping",
         "Binance Error: -1003. Msg: Too many"},
        {"not_a_reply", R"({"result":{}})", true, false, std::nullopt,
         "JSON deserialization error: data did not match any variant of untagged enum PrivatePayloadWrapper"},
        {"not_json", "{oops", true, false, std::nullopt, "JSON deserialization error: "},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinanceErrorText, DisplayAndDebugForms) {
    using exchange_core::ws::WsClientError;
    const std::tuple<BinanceError, std::string_view, std::string_view> cases[] = {
        {binance::binance_api_error(-2013, "Order does not exist."), "Binance Error: -2013. Msg: Order does not exist.",
         R"(Binance("-2013. Msg: Order does not exist."))"},
        {{BinanceError::WsConnection{{WsClientError::ConnectionClosed{}}}}, "WebSocket connection was closed",
         "WsConnection(ConnectionClosed)"},
        {{BinanceError::Url{"invalid port number"}}, "invalid port number", R"(Url("invalid port number"))"},
        {{BinanceError::UserDataStreamExpired{}}, "User data stream expired", "UserDataStreamExpired"},
    };
    for (const auto& [error, display, debug] : cases) {
        EXPECT_EQ(error.to_string(), display);
        EXPECT_EQ(error.debug_string(), debug);
    }
}

TEST(BinanceCredentialsText, NeverShowsTheKeyOrTheSecret) {
    const binance::BinanceCredentials long_key{"ABCDEFGHIJKLMNOP", "s3cr3t-s3cr3t"};
    EXPECT_EQ(long_key.debug_string(), "BinanceCredentials { api_key: ABCD...MNOP, api_secret: *** }");
    const binance::BinanceCredentials short_key{"short", "s"};
    EXPECT_EQ(short_key.debug_string(), "BinanceCredentials { api_key: ***, api_secret: *** }");
}

}  // namespace
