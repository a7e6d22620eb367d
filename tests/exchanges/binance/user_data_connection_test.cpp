#include <regex>

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "binance_test_support.h"
#include "exchange_core/http_client.h"
#include "exchange_core/http_proxied_client.h"
#include "exchanges/binance/futures/auth.h"
#include "exchanges/binance/http.h"
#include "exchanges/binance/spot/auth.h"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
namespace qws = quelt_test::ws;
namespace item = binance::user_data_item;
using binance::BinanceUserDataResult;
using binance::BinanceUserDataStream;
using binance_test::doc_credentials;
using binance_test::doc_timestamp;

const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

std::string describe(const BinanceUserDataResult& result) {
    if (!result) return "error|" + result.error().to_string();
    return std::visit(
        [](const auto& i) -> std::string {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, item::OrderItem>)
                return "order|" + i.order.order_id + (i.fill ? "|fill" : "");
            else if constexpr (std::is_same_v<T, item::AccountItem>)
                return "account|" + (i.balances.empty() ? std::string() : i.balances[0].free.to_string()) + "|" +
                       std::to_string(i.positions.size());
            else if constexpr (std::is_same_v<T, item::AlgoUpdateItem>)
                return "algo|" + i.algo_id;
            else
                return "oco|" + i.order_list_id;
        },
        *result);
}

asio::awaitable<std::vector<std::string>> drain(BinanceUserDataStream stream) {
    std::vector<std::string> seen;
    while (auto next = co_await stream.next()) seen.push_back(describe(*next));
    co_return seen;
}

std::string spot_event(std::string_view body) { return R"({"subscriptionId":0,"event":)" + std::string(body) + "}"; }

const std::string spot_fill =
    R"({"e":"executionReport","E":1,"s":"BTCUSDT","c":"x","S":"BUY","o":"LIMIT","q":"1","p":"100","P":"0",)"
    R"("X":"FILLED","i":11,"l":"1","z":"1","L":"100","n":"0.1","N":"USDT","T":1700000000000})";
const std::string spot_account =
    R"({"e":"outboundAccountPosition","E":1,"u":1,"B":[{"a":"USDT","f":"5.2500","l":"0.00"}]})";
const std::string futures_order =
    R"({"e":"ORDER_TRADE_UPDATE","E":1,"T":2,"o":{"s":"BTCUSDT","c":"x","S":"SELL","o":"LIMIT","q":"1","p":"100",)"
    R"("sp":"0","ap":"0","X":"NEW","i":21,"l":"0","z":"0","L":"0","T":2}})";
const std::string futures_account =
    R"({"e":"ACCOUNT_UPDATE","E":1,"T":2,"a":{"m":"ORDER","B":[{"a":"USDT","wb":"10.0","cw":"9.50"}],)"
    R"("P":[{"s":"BTCUSDT","pa":"1","ep":"100","up":"0"}]}})";

class BinanceUserDataConnection : public ::testing::Test {
protected:
    std::shared_ptr<exchange_core::ProxiedHttpClient> rest() {
        exchange_core::HttpClientOptions options;
        options.ca_pem = server_.ca_pem();
        auto base = exchange_core::HttpClient::create(options);
        EXPECT_TRUE(base);
        auto client = exchange_core::new_fixed_proxy_http_client(*base, std::nullopt);
        EXPECT_TRUE(client);
        return *client;
    }

    std::optional<std::vector<std::string>> spot_items() {
        auto stream = runner_.run(binance::spot::binance_spot_user_data_connect(
            doc_credentials, clock_.clock(), binance_test::loopback_settings(server_), endpoints_));
        if (!stream || !*stream) {
            ADD_FAILURE() << (stream ? stream->error().to_string() : "no answer");
            return std::nullopt;
        }
        // The subscription is signed at the first poll, not at the connect.
        clock_.now->store(doc_timestamp);
        return runner_.run(drain(std::move(**stream)));
    }

    std::expected<BinanceUserDataStream, binance::BinanceError> futures_connect() {
        auto stream = runner_.run(binance::futures::binance_futures_user_data_connect(
            doc_credentials, binance_test::loopback_settings(server_), rest(), endpoints_));
        if (!stream) return std::unexpected(binance::BinanceError{binance::BinanceError::Url{"no answer"}});
        return std::move(*stream);
    }

    std::optional<std::vector<std::string>> futures_items() {
        auto stream = futures_connect();
        if (!stream) {
            ADD_FAILURE() << stream.error().to_string();
            return std::nullopt;
        }
        return runner_.run(drain(std::move(*stream)));
    }

    binance_test::Runner runner_;
    quelt_test::LoopbackServer server_ = binance_test::start_server();
    binance::BinanceEndpoints endpoints_ = binance_test::loopback_endpoints(server_);
    binance_test::SteppedClock clock_{std::make_shared<std::atomic<std::int64_t>>(1)};
};

TEST_F(BinanceUserDataConnection, SpotSubscribesSignedAndConvertsItsEvents) {
    server_.push_ws_script({
        qws::WaitMessage{},
        qws::SendText{R"({"id":"a","status":200,"result":{"subscriptionId":0}})"},
        qws::SendText{spot_event(spot_fill)},
        qws::SendText{spot_event(R"({"e":"balanceUpdate","E":1,"a":"BTC","d":"1","T":1})")},
        qws::SendText{"{not json"},
        qws::SendText{spot_event(spot_account)},
        qws::Close{},
    });
    const auto items = spot_items();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 4u) << ::testing::PrintToString(*items);
    EXPECT_EQ((*items)[0], "order|11|fill");
    EXPECT_TRUE((*items)[1].starts_with("error|JSON deserialization error: ")) << (*items)[1];
    EXPECT_EQ((*items)[2], "account|5.25|0") << "normalised, and no positions on spot";
    EXPECT_EQ((*items)[3], "error|WebSocket connection was closed");

    ASSERT_EQ(server_.ws_upgrade_requests().at(0).target, "/ws-api/v3");
    const auto sent = binance_test::client_messages(server_, 0);
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = sent[0].as_object();
    EXPECT_TRUE(std::regex_match(std::string(request.at("id").as_string()), uuid_v4));
    EXPECT_EQ(request.at("method"), "userDataStream.subscribe.signature");
    const auto& params = request.at("params").as_object();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params.at("timestamp").as_int64(), doc_timestamp);
    // The venue's check: its own HMAC over the sorted parameters.
    EXPECT_EQ(params.at("signature"),
              json::value(binance_test::hmac_hex(doc_credentials.api_secret,
                                                 "apiKey=" + doc_credentials.api_key +
                                                     "&timestamp=" + std::to_string(doc_timestamp))));
}

TEST_F(BinanceUserDataConnection, RefusedSpotSubscriptionIsReportedAndTheConnectionStaysOpen) {
    server_.push_ws_script({
        qws::WaitMessage{},
        qws::SendText{R"({"id":"a","status":401,"error":{"code":-2015,"msg":"Invalid API-key, IP, or permissions."}})"},
        qws::SendText{spot_event(spot_account)},
        qws::Close{},
    });
    const auto items = spot_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<std::string>{"error|Binance Error: -2015. Msg: Invalid API-key, IP, or permissions.",
                                                "account|5.25|0", "error|WebSocket connection was closed"}));
    EXPECT_EQ(binance_test::client_messages(server_, 0).size(), 1u) << "nothing is resent";
}

TEST_F(BinanceUserDataConnection, FuturesReadsTheListenKeyStreamAndKeepsTheKeyAlive) {
    server_.push_http_response({200, {}, R"({"listenKey":"lk-123"})"});
    server_.push_ws_script({
        qws::SendText{futures_order},
        qws::SendText{R"({"e":"UNKNOWN","E":1})"},
        qws::SendText{futures_account},
        qws::SendText{R"({"e":"listenKeyExpired","E":3,"listenKey":"lk-123"})"},
        qws::SendText{futures_account},
    });
    server_.push_ws_script({qws::WaitMessage{}, qws::SendText{R"({"id":"k","status":200,"result":{"listenKey":"lk-123"}})"}});

    const auto items = futures_items();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<std::string>{"order|21", "account|9.5|1", "error|User data stream expired"}));

    const auto http = server_.http_requests();
    ASSERT_EQ(http.size(), 1u);
    EXPECT_EQ(http[0].method, "POST");
    EXPECT_EQ(http[0].target, "/fapi/v1/listenKey");
    EXPECT_EQ(http[0].header("X-MBX-APIKEY"), doc_credentials.api_key);
    EXPECT_TRUE(http[0].body.empty());

    const auto upgrades = server_.ws_upgrade_requests();
    ASSERT_EQ(upgrades.size(), 2u);
    EXPECT_EQ(upgrades[0].target, "/private/ws/lk-123");
    EXPECT_EQ(upgrades[1].target, "/ws-fapi/v1");

    // The first keep-alive goes out at once.
    ASSERT_TRUE(server_.wait_for_ws_messages(1));
    const auto keep_alive = binance_test::client_messages(server_, 1);
    ASSERT_EQ(keep_alive.size(), 1u);
    EXPECT_EQ(keep_alive[0].at("method"), "userDataStream.ping");
    EXPECT_EQ(json::serialize(keep_alive[0].at("params")), R"({"apiKey":")" + doc_credentials.api_key + R"("})");
    EXPECT_TRUE(std::regex_match(std::string(keep_alive[0].at("id").as_string()), uuid_v4));
}

TEST_F(BinanceUserDataConnection, FuturesStreamFailsWhenItsKeyCanNoLongerBeKeptAlive) {
    struct Case {
        std::string_view name;
        quelt_test::WsScript stream, keep_alive;
        std::string_view last;
    };
    const Case cases[] = {
        {"refused_keep_alive",
         {},
         {qws::WaitMessage{},
          qws::SendText{R"({"id":"k","status":400,"error":{"code":-1125,"msg":"This listenKey does not exist."}})"}},
         "error|Binance Error: -1125. Msg: This listenKey does not exist."},
        {"stream_side_dropped", {qws::Drop{}}, {}, "error|WebSocket transport error: "},
        {"keep_alive_side_closed", {}, {qws::WaitMessage{}, qws::Close{}}, "error|WebSocket connection was closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        server_.push_http_response({200, {}, R"({"listenKey":"lk"})"});
        server_.push_ws_script(c.stream);
        server_.push_ws_script(c.keep_alive);
        const auto items = futures_items();
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1u) << ::testing::PrintToString(*items);
        EXPECT_TRUE(items->front().starts_with(c.last)) << items->front();
    }
}

TEST(BinanceListenKeyPing, EveryRequestHasANewIdAndOnlyTheKey) {
    const auto make = binance::futures::binance_futures_listen_key_ping_request("key-1");
    const auto first = json::parse(make().payload);
    const auto second = json::parse(make().payload);
    EXPECT_NE(first.at("id"), second.at("id"));
    EXPECT_EQ(json::serialize(first.at("params")), R"({"apiKey":"key-1"})");
    EXPECT_EQ(first.at("method"), "userDataStream.ping");
}

// How the listen-key answer is read, whatever its status.
struct ListenKeyCase {
    std::string_view name;
    unsigned status;
    std::string_view body;
    std::string_view outcome;  // the key, or the error's Display text
};

class BinanceListenKeyAnswer : public ::testing::TestWithParam<ListenKeyCase> {};

TEST_P(BinanceListenKeyAnswer, MatchesTable) {
    const auto& c = GetParam();
    binance_test::Runner runner;
    auto server = binance_test::start_server();
    server.push_http_response({c.status, {}, std::string(c.body)});
    exchange_core::HttpClientOptions options;
    options.ca_pem = server.ca_pem();
    auto client = exchange_core::new_fixed_proxy_http_client(*exchange_core::HttpClient::create(options), std::nullopt);
    ASSERT_TRUE(client);
    auto key = runner.run(binance::binance_futures_listen_key(*client, binance_test::base_of(server, "https"), "my-api-key"));
    ASSERT_TRUE(key);
    EXPECT_EQ(*key ? (*key)->listen_key : (*key).error().to_string(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Binance, BinanceListenKeyAnswer,
    ::testing::ValuesIn(std::vector<ListenKeyCase>{
        {"object", 200, R"({"listenKey":"k1"})", "k1"},
        {"array_first", 200, R"(["k2","other"])", "k2"},
        {"key_used_whatever_the_status", 401, R"({"listenKey":"k3"})", "k3"},
        {"ok_without_key_is_json_error", 200, R"({"code":0})", "Failed to parse JSON response. Response: {\n  \"code\": 0\n}"},
        {"refusal_without_key_is_status_error", 401, R"({"code":-2015,"msg":"Invalid API-key"})",
         "HTTP 401 Unauthorized error. Response: {\n  \"code\": -2015,\n  \"msg\": \"Invalid API-key\"\n}"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinanceHttpExecute, VenueRefusalIsItsErrorAndSignedQueriesStayOutOfTexts) {
    binance_test::Runner runner;
    auto server = binance_test::start_server();
    server.push_http_response({400, {}, R"({"code":-1100,"msg":"Illegal characters found in parameter 'symbol'."})"});
    exchange_core::HttpClientOptions options;
    options.ca_pem = server.ca_pem();
    auto client = exchange_core::new_fixed_proxy_http_client(*exchange_core::HttpClient::create(options), std::nullopt);
    ASSERT_TRUE(client);
    const std::string query = "?symbol=%24&timestamp=1&signature=feedfacefeedface";
    const auto venue = binance_test::base_of(server, "https");
    auto refused = runner.run(binance::binance_http_execute(
        *client, {exchange_core::HttpMethod::Get, venue + "/api/v3/order" + query, {}, {}}));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().to_string(), "Binance Error: -1100. Msg: Illegal characters found in parameter 'symbol'.");

    // Nothing listens on port 1: the transport error names the address
    // without its query.
    auto unreachable = runner.run(binance::binance_http_execute(
        *client, {exchange_core::HttpMethod::Get, "https://127.0.0.1:1/api/v3/order" + query, {}, {}}));
    ASSERT_TRUE(unreachable);
    ASSERT_FALSE(*unreachable);
    const auto text = unreachable->error().to_string() + unreachable->error().debug_string();
    EXPECT_TRUE(unreachable->error().to_string().starts_with("HTTP request failed: ")) << text;
    EXPECT_EQ(text.find("feedface"), std::string::npos) << text;
}

}  // namespace
