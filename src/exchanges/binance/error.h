#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "exchange_core/http_client_error.h"
#include "exchange_core/time_sync.h"
#include "exchange_core/ws/client_error.h"

namespace binance {

// One error for every Binance operation: the venue's own refusals, the REST
// and websocket failures below them and a failed clock measurement, each
// kept whole so that its text shows unchanged.
struct BinanceError {
    struct HttpClient { exchange_core::HttpClientError source; };
    // An address that does not parse; the parser's reason. Never the address
    // itself: a stream address carries the listen key.
    struct Url { std::string message; };
    struct WsConnection { exchange_core::ws::WsClientError source; };
    struct TimeSync { exchange_core::time_sync::TimeSyncError source; };
    // The venue refused: "<code>. Msg: <msg>".
    struct Binance { std::string message; };
    // The venue ended the account's user-data stream (its listen key expired).
    struct UserDataStreamExpired {};

    using Kind = std::variant<HttpClient, Url, WsConnection, TimeSync, Binance, UserDataStreamExpired>;
    Kind kind;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

// The venue's refusal {code, msg} as the Binance variant.
[[nodiscard]] BinanceError binance_api_error(long long code, std::string_view msg);

// A websocket failure as the WsConnection variant.
[[nodiscard]] BinanceError binance_ws_error(exchange_core::ws::WsClientError error);

// A frame its reader refused: the reader's reason and the frame with its
// secrets masked.
[[nodiscard]] BinanceError binance_undecodable_frame(std::string reason, std::string_view frame);

}  // namespace binance
