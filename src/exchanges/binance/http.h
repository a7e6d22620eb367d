#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/http_client.h"
#include "exchange_core/http_proxied_client.h"
#include "exchanges/binance/error.h"

namespace binance {

// Sends a built request through the venue's REST client and checks its
// body is JSON; a venue refusal {"code": …, "msg": …} becomes the Binance
// variant. The body comes back as its text for the caller to read into its
// own wire record. The request's query (which carries the signature) never
// reaches an error text.
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, BinanceError>> binance_http_execute(
    std::shared_ptr<exchange_core::ProxiedHttpClient> client, exchange_core::HttpRequest request);

// The answer of "/fapi/v1/listenKey".
struct BinanceListenKey {
    std::string listen_key;
};

// {"listenKey": "…"} or an array holding the key first.
[[nodiscard]] std::expected<BinanceListenKey, std::string> read_binance_listen_key(std::string_view body);

// Asks for a new listen key: POST <rest_base>/fapi/v1/listenKey with the key
// in "X-MBX-APIKEY" and no body. A body holding the key is used whatever
// the status.
[[nodiscard]] boost::asio::awaitable<std::expected<BinanceListenKey, BinanceError>> binance_futures_listen_key(
    std::shared_ptr<exchange_core::ProxiedHttpClient> client, std::string rest_base, std::string api_key);

}  // namespace binance
