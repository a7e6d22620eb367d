#include "exchanges/binance/futures/auth.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/util/task.h"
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

// What one side's item means for the merged stream.
using Mapped = BinanceUserDataStep;

Mapped map_stream_item(WsItem& item) {
    if (auto* error = std::get_if<WsClientError>(&item))
        return {BinanceUserDataResult(std::unexpected(binance_ws_error(*error))), error->is_fatal()};
    auto* text = std::get_if<WsText>(&item);
    if (!text) return {};
    return binance_user_data_step(parse_binance_futures_user_data_frame(text->text), text->text,
                                  BinanceUserDataMarket::UsdmFutures);
}

Mapped map_keep_alive_item(WsItem& item) {
    if (auto* error = std::get_if<WsClientError>(&item))
        return {BinanceUserDataResult(std::unexpected(binance_ws_error(*error))), error->is_fatal()};
    if (auto* not_sent = std::get_if<WsCommandNotSent>(&item))
        return {BinanceUserDataResult(std::unexpected(binance_ws_error(not_sent->error))), true};
    auto* text = std::get_if<WsText>(&item);
    if (!text) return {};
    auto reply = parse_binance_ws_api_response(text->text);
    if (!reply)
        return {BinanceUserDataResult(
            std::unexpected(binance_undecodable_frame(std::move(reply.error()), text->text)))};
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

    auto stream = co_await ws::binance_ws_open(endpoints.futures_stream + "/private/ws/" + key->listen_key, settings,
                                               ws::binance_futures_server_ping_interval);
    if (!stream) co_return std::unexpected(std::move(stream.error()));

    // On failure from here the stream connection goes with this frame.
    exchange_core::ws::KeepAlive ping{
        binance_futures_listen_key_ping_request(credentials.api_key),
        std::chrono::duration_cast<std::chrono::milliseconds>(binance_listen_key_ping_period)};
    auto keep_alive = co_await ws::binance_ws_open(ws::binance_futures_ws_api_address(endpoints),
                                                   std::move(settings), ws::binance_futures_server_ping_interval,
                                                   std::move(ping));
    if (!keep_alive) co_return std::unexpected(std::move(keep_alive.error()));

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
