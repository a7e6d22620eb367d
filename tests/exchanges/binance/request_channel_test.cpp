#include "exchanges/binance/ws/request_channel.h"

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "binance_test_support.h"
#include "core/util/log.h"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
namespace qws = quelt_test::ws;
using binance::BinanceWsApiMethod;
using binance::BinanceWsApiRequest;
using binance::ws::BinanceWsApiItem;
using binance::ws::BinanceWsApiStream;
using binance_test::doc_credentials;
using binance_test::doc_signature;
using binance_test::doc_timestamp;

// An item as the test compares it: "<id>|<outcome>" for replies, "error|<text>".
std::string describe(const BinanceWsApiItem& item) {
    if (!item) return "error|" + item.error().to_string();
    const auto& reply = *item;
    std::string out = reply.id.value_or("<none>") + "|";
    if (!reply.outcome) return out + reply.outcome.error().to_string();
    if (!*reply.outcome) return out + "none";
    return out + (*reply.outcome)->text;
}

// Reads the stream to its end.
asio::awaitable<std::vector<std::string>> drain(BinanceWsApiStream stream) {
    std::vector<std::string> seen;
    while (auto item = co_await stream.next()) seen.push_back(describe(*item));
    co_return seen;
}

BinanceWsApiRequest order(std::string id) {
    return {std::move(id), BinanceWsApiMethod::OrderPlace, binance_test::doc_order_params()};
}

class BinanceWsApiChannel : public ::testing::Test {
protected:
    std::optional<BinanceWsApiStream> connect(std::optional<binance::ws::BinanceSignedCommands> commands) {
        auto stream = runner_.run(binance::ws::binance_ws_api_connect(binance::ws::binance_spot_ws_api_address(endpoints_),
                                                                      binance_test::loopback_settings(server_),
                                                                      std::move(commands)));
        if (!stream || !*stream) {
            ADD_FAILURE() << (stream ? stream->error().to_string() : "no answer");
            return std::nullopt;
        }
        return std::move(**stream);
    }

    binance_test::Runner runner_;
    quelt_test::LoopbackServer server_ = binance_test::start_server();
    binance::BinanceEndpoints endpoints_ = binance_test::loopback_endpoints(server_);
    binance_test::SteppedClock clock_;
};

TEST_F(BinanceWsApiChannel, CommandsAreSignedWhenTakenOutAndRepliesCarryTheirIds) {
    quelt_core::util::log::ScopedCapture logs("trace");
    server_.push_ws_script({
        qws::WaitMessage{}, qws::WaitMessage{}, qws::WaitMessage{},  // the keep-alive ping, o-1, o-2
        qws::SendText{R"({"id":"o-2","status":400,"error":{"code":-2010,"msg":"Account has insufficient balance"}})"},
        qws::SendText{R"({"id":"o-1","status":200,"result":{"symbol":"BTCUSDT","orderId":28,"status":"NEW"}})"},
        qws::SendText{R"({"id":"o-9","status":200})"},
        qws::SendText{R"({"id":"ping","status":200})"},
        qws::Close{},
    });
    auto [sender, receiver] = binance::ws::binance_command_channel();
    // Queued at one time, taken out at another: the signature must carry
    // the second. A closed channel still hands over what it holds.
    clock_.now->store(1);
    ASSERT_TRUE(sender.send(order("o-1")));
    ASSERT_TRUE(sender.send(order("o-2")));
    sender.close();
    EXPECT_FALSE(sender.send(order("o-3")));
    clock_.now->store(doc_timestamp);

    auto stream = connect(binance::ws::binance_ws_api_sign_commands(receiver, doc_credentials, clock_.clock()));
    ASSERT_TRUE(stream);
    const auto seen = runner_.run(drain(std::move(*stream)));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (std::vector<std::string>{
                         "o-2|Binance Error: -2010. Msg: Account has insufficient balance",
                         R"(o-1|{"symbol":"BTCUSDT","orderId":28,"status":"NEW"})",
                         "ping|none",
                         "error|WebSocket connection was closed",
                     }));

    const auto sent = binance_test::client_messages(server_, 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(json::serialize(sent[0]), R"({"id":"ping","method":"ping","params":{}})");
    for (std::size_t i = 1; i < 3; ++i) {
        const auto& params = sent[i].at("params").as_object();
        EXPECT_EQ(sent[i].at("method"), "order.place");
        EXPECT_EQ(params.at("timestamp").as_int64(), doc_timestamp);
        EXPECT_EQ(params.at("signature"), json::value(doc_signature)) << "signed as the venue's example";
        EXPECT_EQ(params.at("apiKey"), json::value(doc_credentials.api_key));
    }
    EXPECT_EQ(sent[1].at("id"), "o-1");
    EXPECT_EQ(sent[2].at("id"), "o-2");

    const auto events = logs.events();
    EXPECT_TRUE(std::ranges::any_of(events, [](const auto& e) { return e.message.starts_with("TX: "); }))
        << "the frames sent are traced, so the check below means something";
    for (const auto& event : events) {
        std::string line = event.message;
        for (const auto& [key, value] : event.fields) line += " " + key + "=" + value;
        EXPECT_EQ(line.find(doc_credentials.api_key), std::string::npos) << line;
        EXPECT_EQ(line.find(doc_credentials.api_secret), std::string::npos) << line;
        EXPECT_EQ(line.find(doc_signature), std::string::npos) << line;
    }
}

TEST_F(BinanceWsApiChannel, CommandsThatCannotBeSentComeBackWithTheirIds) {
    server_.push_ws_script({qws::WaitMessage{}, qws::Drop{}});
    auto [sender, receiver] = binance::ws::binance_command_channel();

    // The first command is held while it is signed, so it and the one
    // behind it are still with the client when the venue drops the line.
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    auto signing = std::make_shared<std::promise<void>>();
    auto clock = [released, signing, first = std::make_shared<std::atomic<bool>>(true)] {
        if (first->exchange(false)) {
            signing->set_value();
            (void)released.wait_for(binance_test::deadline);
        }
        return doc_timestamp;
    };
    auto stream = connect(binance::ws::binance_ws_api_sign_commands(receiver, doc_credentials, clock));
    ASSERT_TRUE(stream);
    ASSERT_TRUE(sender.send(order("o-1")));
    ASSERT_TRUE(sender.send(order("o-2")));
    ASSERT_EQ(signing->get_future().wait_for(binance_test::deadline), std::future_status::ready);

    auto seen = std::async(std::launch::async, [&] { return runner_.run(drain(std::move(*stream))); });
    // Once the consumer has met the end, the channel refuses new commands.
    ASSERT_TRUE(binance_test::eventually([&] { return sender.is_closed(); }));
    EXPECT_FALSE(sender.send(order("late")));
    release->set_value();

    const auto items = seen.get();
    ASSERT_TRUE(items);
    const auto& orders = *items;
    ASSERT_EQ(orders.size(), 3u) << ::testing::PrintToString(*items);
    EXPECT_EQ(orders[0], "o-1|WebSocket connection was closed");
    EXPECT_EQ(orders[1], "o-2|WebSocket connection was closed");
    EXPECT_TRUE(orders[2].starts_with("error|WebSocket transport error: ")) << orders[2];
    EXPECT_EQ(binance_test::client_messages(server_, 0).size(), 1u) << "only the keep-alive ping went out";
}

struct ConnectFailureCase {
    std::string_view name;
    std::string address;  // "{port}" stands for a port with nothing behind it
    std::string_view display_start;
};

class BinanceWsApiConnectFailure : public ::testing::TestWithParam<ConnectFailureCase> {};

TEST_P(BinanceWsApiConnectFailure, FailsWithTheVariantOfItsCause) {
    const auto& c = GetParam();
    binance_test::Runner runner;
    auto result = runner.run(binance::ws::binance_ws_api_connect(c.address, {}, std::nullopt));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().to_string().starts_with(c.display_start)) << result->error().to_string();
}

INSTANTIATE_TEST_SUITE_P(
    Binance, BinanceWsApiConnectFailure,
    ::testing::ValuesIn(std::vector<ConnectFailureCase>{
        {"http_scheme_is_a_url_error", "https://127.0.0.1/ws-api/v3", "URL scheme not supported: 'https'"},
        {"nothing_listening_is_a_connection_error", "ws://127.0.0.1:1/ws-api/v3", "WebSocket transport error: "},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
