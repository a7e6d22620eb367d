// Binance's connections end when the venue goes silent: the request channel
// and the user-data connections take their limits from the venue's ping
// interval, replaced here by short ones.
#include <gtest/gtest.h>

#include "binance_test_support.h"
#include "exchanges/binance/futures/auth.h"
#include "exchanges/binance/spot/auth.h"
#include "exchanges/binance/ws/request_channel.h"

namespace {

namespace qws = quelt_test::ws;
using exchange_core::ws::WsErrorKind;
using namespace std::chrono_literals;

// The kind of a websocket error; none for any other item.
std::optional<WsErrorKind> ws_kind(const binance::BinanceError& error) {
    const auto* ws = std::get_if<binance::BinanceError::WsConnection>(&error.kind);
    if (!ws) return std::nullopt;
    return ws->source.error_kind();
}

template <class Stream>
boost::asio::awaitable<std::vector<std::optional<WsErrorKind>>> error_kinds_to_end(Stream stream) {
    std::vector<std::optional<WsErrorKind>> kinds;
    while (auto item = co_await stream.next())
        if (!*item) kinds.push_back(ws_kind(item->error()));
    co_return kinds;
}

class BinanceSilentVenue : public ::testing::Test {
protected:
    binance::BinanceWsSettings settings() {
        auto s = binance_test::loopback_settings(server_);
        exchange_core::ws::WsTimeLimits limits;
        limits.connect = 1s;
        limits.silence = 300ms;
        limits.close = 200ms;
        s.time_limits = limits;
        return s;
    }

    binance_test::Runner runner_;
    quelt_test::LoopbackServer server_ = binance_test::start_server();
    binance::BinanceEndpoints endpoints_ = binance_test::loopback_endpoints(server_);
    binance_test::SteppedClock clock_;
};

TEST_F(BinanceSilentVenue, RequestChannelEndsTimedOut) {
    // Reads the keep-alive ping and never answers it.
    server_.push_ws_script({qws::WaitMessage{}});
    auto stream = runner_.run(binance::ws::binance_ws_api_connect(binance::ws::binance_spot_ws_api_address(endpoints_),
                                                                  settings(), std::nullopt));
    ASSERT_TRUE(stream && *stream) << (stream ? stream->error().to_string() : "no answer");
    const auto kinds = runner_.run(error_kinds_to_end(std::move(**stream)));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(*kinds, std::vector<std::optional<WsErrorKind>>{WsErrorKind::TimedOut});
}

TEST_F(BinanceSilentVenue, SpotUserDataEndsTimedOut) {
    // Reads the subscription and never answers it.
    server_.push_ws_script({qws::WaitMessage{}});
    auto stream = runner_.run(
        binance::spot::binance_spot_user_data_connect(binance_test::doc_credentials, clock_.clock(), settings(),
                                                      endpoints_));
    ASSERT_TRUE(stream && *stream) << (stream ? stream->error().to_string() : "no answer");
    const auto kinds = runner_.run(error_kinds_to_end(std::move(**stream)));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(*kinds, std::vector<std::optional<WsErrorKind>>{WsErrorKind::TimedOut});
}

}  // namespace
