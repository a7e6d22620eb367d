#include "exchanges/binance/spot/auth.h"

#include "exchange_core/ws/connection.h"
#include "exchanges/binance/ws/request_channel.h"

namespace binance::spot {

namespace asio = boost::asio;
using exchange_core::ws::WsClientError;
using exchange_core::ws::WsCommandNotSent;
using exchange_core::ws::WsConnection;
using exchange_core::ws::WsOutgoing;
using exchange_core::ws::WsText;

namespace {

class SpotUserData final : public BinanceUserDataStream::Source {
public:
    SpotUserData(WsConnection connection, BinanceCredentials credentials, VenueClock clock)
        : connection_(std::move(connection)), credentials_(std::move(credentials)), clock_(std::move(clock)) {}

    asio::awaitable<std::optional<BinanceUserDataResult>> next() override {
        if (ended_) co_return std::nullopt;
        if (!subscribed_) {
            subscribed_ = true;
            const auto request = binance_spot_user_data_subscribe(credentials_, clock_);
            auto sent = connection_.send(WsOutgoing::text(binance_ws_api_request_json(request)), request.id);
            if (!sent) co_return end_with(binance_ws_error(std::move(sent.error())));
        }
        for (;;) {
            auto item = co_await connection_.next();
            if (!item) {
                ended_ = true;
                co_return std::nullopt;
            }
            if (auto* error = std::get_if<WsClientError>(&*item)) {
                if (error->is_fatal()) ended_ = true;
                co_return std::unexpected(binance_ws_error(std::move(*error)));
            }
            // The subscription never reached the venue: nothing would ever
            // arrive on this connection.
            if (auto* not_sent = std::get_if<WsCommandNotSent>(&*item))
                co_return end_with(binance_ws_error(std::move(not_sent->error)));
            auto* text = std::get_if<WsText>(&*item);
            if (!text) continue;
            if (auto result = read_frame(text->text)) co_return result;
        }
    }

private:
    std::optional<BinanceUserDataResult> end_with(BinanceError error) {
        ended_ = true;
        return std::unexpected(std::move(error));
    }

    // A refused subscription is the user's to see; the connection stays up
    // and nothing is resent on it.
    std::optional<BinanceUserDataResult> read_frame(const std::string& text) {
        auto step = binance_user_data_step(parse_binance_spot_user_data_frame(text), text, BinanceUserDataMarket::Spot);
        if (step.ends) ended_ = true;
        return std::move(step.item);
    }

    WsConnection connection_;
    BinanceCredentials credentials_;
    VenueClock clock_;
    bool subscribed_ = false;
    bool ended_ = false;
};

}  // namespace

BinanceWsApiRequest binance_spot_user_data_subscribe(const BinanceCredentials& credentials, const VenueClock& clock) {
    BinanceWsApiRequest request{binance_new_request_id(), BinanceWsApiMethod::SubscribeSignature, {}};
    binance_ws_api_sign(request, credentials, clock());
    return request;
}

asio::awaitable<std::expected<BinanceUserDataStream, BinanceError>> binance_spot_user_data_connect(
    BinanceCredentials credentials, VenueClock clock, BinanceWsSettings settings, BinanceEndpoints endpoints) {
    auto connection = co_await ws::binance_ws_open(ws::binance_spot_ws_api_address(endpoints), std::move(settings),
                                                   ws::binance_spot_server_ping_interval);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    co_return BinanceUserDataStream(
        std::make_unique<SpotUserData>(std::move(*connection), std::move(credentials), std::move(clock)));
}

}  // namespace binance::spot
