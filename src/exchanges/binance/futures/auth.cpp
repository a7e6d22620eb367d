#include "exchanges/binance/futures/auth.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/util/task.h"
#include "exchange_core/secret_mask.h"
#include "exchanges/binance/http.h"
#include "exchanges/binance/ws/request_channel.h"

// g++ 12 pairs Asio's aligned coroutine-frame allocation with the frame's
// operator delete once a coroutine is inlined into its caller, and warns
// about a mismatch that is not there (the frame's delete frees with free()).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace binance::futures {

namespace asio = boost::asio;
using exchange_core::ws::WsClientError;
using exchange_core::ws::WsCommandNotSent;
using exchange_core::ws::WsConnection;
using exchange_core::ws::WsItem;
using exchange_core::ws::WsOutgoing;
using exchange_core::ws::WsText;

namespace {

constexpr std::size_t merged_capacity = 64;

using Merged = asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                           std::optional<BinanceUserDataResult>)>;

BinanceError ws_error(WsClientError error) { return {BinanceError::WsConnection{std::move(error)}}; }

// What one side's item means for the merged stream: maybe an item, and
// whether the account can still hear from the venue after it.
struct Mapped {
    std::optional<BinanceUserDataResult> item;
    bool ends = false;
};

Mapped map_stream_item(WsItem& item) {
    if (auto* error = std::get_if<WsClientError>(&item))
        return {BinanceUserDataResult(std::unexpected(ws_error(*error))), error->is_fatal()};
    auto* text = std::get_if<WsText>(&item);
    if (!text) return {};
    auto frame = parse_binance_futures_user_data_frame(text->text);
    if (!frame)
        return {BinanceUserDataResult(std::unexpected(ws_error(
            {WsClientError::Deserialization{std::move(frame.error()), exchange_core::mask_secrets(text->text)}})))};
    if (auto* reply = std::get_if<BinanceWsApiResponse>(&*frame)) {
        if (!reply->error) return {};
        return {BinanceUserDataResult(std::unexpected(binance_api_error(reply->error->code, reply->error->msg)))};
    }
    const auto& event = std::get<BinanceUserDataEvent>(*frame);
    if (std::holds_alternative<user_data_event::ListenKeyExpired>(event))
        return {BinanceUserDataResult(std::unexpected(BinanceError{BinanceError::UserDataStreamExpired{}})), true};
    auto converted = binance_convert_user_data_event(event, BinanceUserDataMarket::UsdmFutures);
    if (!converted) return {};
    return {BinanceUserDataResult(std::move(*converted))};
}

Mapped map_keep_alive_item(WsItem& item) {
    if (auto* error = std::get_if<WsClientError>(&item))
        return {BinanceUserDataResult(std::unexpected(ws_error(*error))), error->is_fatal()};
    if (auto* not_sent = std::get_if<WsCommandNotSent>(&item))
        return {BinanceUserDataResult(std::unexpected(ws_error(not_sent->error))), true};
    auto* text = std::get_if<WsText>(&item);
    if (!text) return {};
    auto reply = parse_binance_ws_api_response(text->text);
    if (!reply)
        return {BinanceUserDataResult(std::unexpected(ws_error(
            {WsClientError::Deserialization{std::move(reply.error()), exchange_core::mask_secrets(text->text)}})))};
    // A refused keep-alive leaves the key to expire unseen: fail now, so the
    // next connection fetches a new one.
    if (reply->error)
        return {BinanceUserDataResult(std::unexpected(binance_api_error(reply->error->code, reply->error->msg))),
                true};
    return {};
}

using MapSide = Mapped (*)(WsItem&);

// Forwards one side's mapped items into the merged stream, and its end.
asio::awaitable<void> forward(std::shared_ptr<WsConnection> connection, std::shared_ptr<Merged> merged, MapSide map) {
    for (;;) {
        auto item = co_await connection->next();
        Mapped mapped;
        if (item) mapped = map(*item);
        else mapped.ends = true;
        if (mapped.item) {
            std::optional<BinanceUserDataResult> out(std::move(mapped.item));
            auto [ec] = co_await merged->async_send(boost::system::error_code{}, std::move(out),
                                                    asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
        }
        if (mapped.ends) {
            std::optional<BinanceUserDataResult> end;
            co_await merged->async_send(boost::system::error_code{}, std::move(end),
                                        asio::as_tuple(asio::use_awaitable));
            co_return;
        }
    }
}

class FuturesUserData final : public BinanceUserDataStream::Source {
public:
    FuturesUserData(std::shared_ptr<Merged> merged, std::vector<quelt_core::util::TaskHandle> sides)
        : merged_(std::move(merged)), sides_(std::move(sides)) {}

    ~FuturesUserData() override {
        merged_->close();
        sides_.clear();
    }

    asio::awaitable<std::optional<BinanceUserDataResult>> next() override {
        if (ended_) co_return std::nullopt;
        auto [ec, item] = co_await merged_->async_receive(asio::as_tuple(asio::use_awaitable));
        if (ec || !item) {
            end();
            co_return std::nullopt;
        }
        co_return std::move(item);
    }

private:
    void end() {
        ended_ = true;
        merged_->close();
        sides_.clear();  // closes both sockets
    }

    std::shared_ptr<Merged> merged_;
    std::vector<quelt_core::util::TaskHandle> sides_;
    bool ended_ = false;
};

std::expected<exchange_core::ws::WsUrl, BinanceError> parse_url(const std::string& address) {
    auto url = exchange_core::ws::parse_ws_url(address);
    if (!url) return std::unexpected(BinanceError{BinanceError::Url{std::move(url.error())}});
    return std::move(*url);
}

exchange_core::ws::WsClientConfig config_for(exchange_core::ws::WsUrl url, const BinanceWsSettings& settings) {
    exchange_core::ws::WsClientConfig config;
    config.url = std::move(url);
    config.proxy_provider = settings.proxy_provider;
    config.trusted_ca_pem = settings.trusted_ca_pem;
    return config;
}

}  // namespace

std::function<WsOutgoing()> binance_futures_listen_key_ping_request(std::string api_key) {
    return [api_key = std::move(api_key)] {
        return WsOutgoing::text(binance_ws_api_request_json(binance_ws_api_request_with_id(api_key)));
    };
}

asio::awaitable<std::expected<BinanceUserDataStream, BinanceError>> binance_futures_user_data_connect(
    BinanceCredentials credentials, BinanceWsSettings settings, std::shared_ptr<exchange_core::ProxiedHttpClient> rest,
    BinanceEndpoints endpoints) {
    auto key = co_await binance_futures_listen_key(std::move(rest), endpoints.futures_rest, credentials.api_key);
    if (!key) co_return std::unexpected(std::move(key.error()));

    auto stream_url = parse_url(endpoints.futures_stream + "/private/ws/" + key->listen_key);
    if (!stream_url) co_return std::unexpected(std::move(stream_url.error()));
    auto stream = co_await exchange_core::ws::ws_client_connect(config_for(std::move(*stream_url), settings));
    if (!stream) co_return std::unexpected(ws_error(std::move(stream.error())));

    // On failure from here the stream connection goes with this frame.
    auto keep_alive_url = parse_url(ws::binance_futures_ws_api_address(endpoints));
    if (!keep_alive_url) co_return std::unexpected(std::move(keep_alive_url.error()));
    auto keep_alive_config = config_for(std::move(*keep_alive_url), settings);
    keep_alive_config.keep_alive = exchange_core::ws::KeepAlive{
        binance_futures_listen_key_ping_request(credentials.api_key),
        std::chrono::duration_cast<std::chrono::milliseconds>(binance_listen_key_ping_period)};
    auto keep_alive = co_await exchange_core::ws::ws_client_connect(std::move(keep_alive_config));
    if (!keep_alive) co_return std::unexpected(ws_error(std::move(keep_alive.error())));

    const auto executor = co_await asio::this_coro::executor;
    auto merged = std::make_shared<Merged>(executor, merged_capacity);
    std::vector<quelt_core::util::TaskHandle> sides;
    sides.push_back(quelt_core::util::spawn_owned(
        asio::make_strand(executor),
        forward(std::make_shared<WsConnection>(std::move(*stream)), merged, &map_stream_item)));
    sides.push_back(quelt_core::util::spawn_owned(
        asio::make_strand(executor),
        forward(std::make_shared<WsConnection>(std::move(*keep_alive)), merged, &map_keep_alive_item)));
    co_return BinanceUserDataStream(std::make_unique<FuturesUserData>(std::move(merged), std::move(sides)));
}

}  // namespace binance::futures
