#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/http_proxied_client.h"
#include "exchange_core/ws/connection.h"
#include "exchanges/binance/endpoints.h"
#include "exchanges/binance/error.h"
#include "exchanges/binance/user_data_stream.h"
#include "exchanges/binance/ws_api.h"

namespace binance::futures {

inline constexpr auto binance_listen_key_ping_period = std::chrono::seconds(1800);

// The keep-alive factory of the listen key: every call a request with a new
// id, "userDataStream.ping" and "apiKey". Holds the key only.
[[nodiscard]] std::function<exchange_core::ws::WsOutgoing()> binance_futures_listen_key_ping_request(
    std::string api_key);

// Opens the account's USD-M futures user data: a new listen key over REST,
// the stream named by it, and a websocket-API connection that keeps the key
// alive every 1800 s from its first poll. The two are read as one stream,
// which ends when either side ends, when the venue says the key expired or
// when it refuses a keep-alive: the key is then dead and a new call must
// fetch another.
[[nodiscard]] boost::asio::awaitable<std::expected<BinanceUserDataStream, BinanceError>>
binance_futures_user_data_connect(BinanceCredentials credentials, BinanceWsSettings settings,
                                  std::shared_ptr<exchange_core::ProxiedHttpClient> rest,
                                  BinanceEndpoints endpoints = {});

}  // namespace binance::futures
