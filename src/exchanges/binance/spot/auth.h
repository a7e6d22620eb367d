#pragma once

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "exchanges/binance/endpoints.h"
#include "exchanges/binance/error.h"
#include "exchanges/binance/user_data_stream.h"
#include "exchanges/binance/ws_api.h"

namespace binance::spot {

// The subscription request: a fresh id, "userDataStream.subscribe.signature"
// and only "apiKey", "signature" and "timestamp", signed over empty
// parameters with the venue time read now.
[[nodiscard]] BinanceWsApiRequest binance_spot_user_data_subscribe(const BinanceCredentials& credentials,
                                                                   const VenueClock& clock);

// Opens the account's spot user data over the websocket API: the
// subscription goes out at the first poll, then its events arrive on the
// same connection. A refused subscription is an error item for the user to
// see; the connection stays up and nothing is resent on it.
[[nodiscard]] boost::asio::awaitable<std::expected<BinanceUserDataStream, BinanceError>>
binance_spot_user_data_connect(BinanceCredentials credentials, VenueClock clock, BinanceWsSettings settings,
                               BinanceEndpoints endpoints = {});

}  // namespace binance::spot
