#pragma once

#include <memory>
#include <optional>
#include <string>

#include "exchange_core/proxy_provider.h"
#include "exchange_core/ws/time_limits.h"

namespace binance {

// The venue's hosts; the code appends the paths. Tests point them at
// loopback.
struct BinanceEndpoints {
    std::string spot_ws_api = "wss://ws-api.binance.com:443";
    std::string futures_ws_api = "wss://ws-fapi.binance.com";
    std::string futures_stream = "wss://fstream.binance.com";
    std::string futures_rest = "https://fapi.binance.com";
};

// What every websocket of the venue client is opened with besides its
// address.
struct BinanceWsSettings {
    std::shared_ptr<exchange_core::ProxyProvider> proxy_provider;
    // Empty: the system's certificate store.
    std::string trusted_ca_pem;
    // Empty: each connection's limits follow the venue's ping interval on
    // it; set, they replace them on every connection (tests).
    std::optional<exchange_core::ws::WsTimeLimits> time_limits;
};

}  // namespace binance
