#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/ws/connection.h"
#include "exchanges/binance/endpoints.h"
#include "exchanges/binance/error.h"
#include "exchanges/binance/ws_api.h"

namespace binance::ws {

// The answer to one request, matched by its consumer through `id`.
// `outcome`: the result payload, no payload (the keep-alive ping's
// acknowledgement), or the error. A command that never reached the venue
// comes back the same way, with its id and the websocket error, so that its
// sender settles it instead of waiting for a reply that cannot come.
struct BinanceWsApiReply {
    std::optional<std::string> id;
    std::expected<std::optional<quelt_core::codec::JsonText>, BinanceError> outcome;
};

using BinanceWsApiItem = std::expected<BinanceWsApiReply, BinanceError>;

inline constexpr auto binance_ws_api_ping_period = std::chrono::seconds(20);
// How often the venue pings each connection; its silence limit follows.
inline constexpr auto binance_spot_server_ping_interval = std::chrono::seconds(20);
inline constexpr auto binance_futures_server_ping_interval = std::chrono::minutes(3);
inline constexpr std::size_t binance_command_channel_capacity = 256;

struct BinanceCommandQueue;

// The sending end of an order-command channel, kept by the adapter's order
// operations; any thread. Requests go in unsigned.
class BinanceCommandSender {
public:
    explicit BinanceCommandSender(std::shared_ptr<BinanceCommandQueue> queue) : queue_(std::move(queue)) {}
    // False when the channel is full or closed: the request was not taken
    // and its sender must settle it now.
    [[nodiscard]] bool send(BinanceWsApiRequest request) const;
    void close() const;
    // True once the channel takes nothing more: closed by its owner or by
    // the end of its connection.
    [[nodiscard]] bool is_closed() const;

private:
    std::shared_ptr<BinanceCommandQueue> queue_;
};

// The receiving end, handed to the connection.
class BinanceCommandReceiver {
public:
    explicit BinanceCommandReceiver(std::shared_ptr<BinanceCommandQueue> queue) : queue_(std::move(queue)) {}
    const std::shared_ptr<BinanceCommandQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<BinanceCommandQueue> queue_;
};

[[nodiscard]] std::pair<BinanceCommandSender, BinanceCommandReceiver> binance_command_channel(
    std::size_t capacity = binance_command_channel_capacity);

// A command source that signs each request as it is taken out, with the
// venue time of that moment.
struct BinanceSignedCommands {
    BinanceCommandReceiver receiver;
    BinanceCredentials credentials;
    VenueClock clock;
};

[[nodiscard]] BinanceSignedCommands binance_ws_api_sign_commands(BinanceCommandReceiver receiver,
                                                                 BinanceCredentials credentials, VenueClock clock);

// {"id":"ping","method":"ping","params":{}}, the keep-alive of order-command
// and check connections.
[[nodiscard]] exchange_core::ws::WsOutgoing binance_ws_api_ping_request();

// The consumer's view of one connection item; none for a reply that answers
// nothing the consumer waits for.
[[nodiscard]] std::optional<BinanceWsApiItem> binance_ws_api_map_reply(exchange_core::ws::WsItem item);

// The item stream of one websocket-API connection. Ends after the fatal item
// of its websocket; commands still queued then come back as not sent before
// it. Dropping the stream closes the socket and stops the keep-alive and
// the command source.
class BinanceWsApiStream {
public:
    struct Impl;

    explicit BinanceWsApiStream(std::shared_ptr<Impl> impl);
    BinanceWsApiStream(BinanceWsApiStream&&) noexcept;
    BinanceWsApiStream& operator=(BinanceWsApiStream&&) noexcept;
    ~BinanceWsApiStream();

    // One consumer at a time; none once the stream has ended.
    [[nodiscard]] boost::asio::awaitable<std::optional<BinanceWsApiItem>> next();

private:
    std::shared_ptr<Impl> impl_;
};

// Opens one websocket of the venue client at `address`, through the
// settings' proxy and trusting their certificates, with `keep_alive` when
// given, and the time limits of a venue that pings every
// `venue_ping_interval` (unless the settings replace them). Fails with Url
// for an address that does not parse and WsConnection when the connect
// fails.
[[nodiscard]] boost::asio::awaitable<std::expected<exchange_core::ws::WsConnection, BinanceError>> binance_ws_open(
    std::string address, BinanceWsSettings settings, std::chrono::milliseconds venue_ping_interval,
    std::optional<exchange_core::ws::KeepAlive> keep_alive = std::nullopt);

// Opens `address` with the ping keep-alive every 20 s, which each answer
// also keeps within the silence limit; with `commands`, their
// requests are signed and written one at a time. Fails with Url for an
// address that does not parse and WsConnection when the connect fails.
[[nodiscard]] boost::asio::awaitable<std::expected<BinanceWsApiStream, BinanceError>> binance_ws_api_connect(
    std::string address, BinanceWsSettings settings, std::optional<BinanceSignedCommands> commands);

// The order-command and check addresses.
[[nodiscard]] std::string binance_spot_ws_api_address(const BinanceEndpoints& endpoints);     // …/ws-api/v3
[[nodiscard]] std::string binance_futures_ws_api_address(const BinanceEndpoints& endpoints);  // …/ws-fapi/v1

}  // namespace binance::ws
