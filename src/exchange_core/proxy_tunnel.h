#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "exchange_core/proxy_provider.h"

namespace exchange_core {

// Why a connection through a proxy could not be opened. The websocket client
// wraps it whole, so a venue error shows the proxy's own text.
struct ProxyConnectError {
    // Resolving or connecting to the proxy, reading or writing its exchange.
    struct Io { std::string message; };
    // Building the upgrade request, or the upgrade over the tunnel.
    struct WebSocket { std::string message; };
    // Setting up TLS, or its handshake over the tunnel.
    struct Tls { std::string message; };
    // The SOCKS5 negotiation: reply codes, refused authentication.
    struct Socks5 { std::string message; };
    struct InvalidHost {};
    // The first line of the proxy's reply, trimmed.
    struct ConnectionFailed { std::string status_line; };
    struct AuthRequired { std::uint16_t status = 0; };

    using Kind = std::variant<Io, WebSocket, Tls, Socks5, InvalidHost, ConnectionFailed, AuthRequired>;
    Kind kind;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text: variant name, payload in brackets
};

// A proxy's reply head larger than this is refused: a proxy that never ends
// its head must not grow the buffer without limit.
inline constexpr std::size_t max_proxy_reply_bytes = 16 * 1024;

// Opens a TCP tunnel to host:port through the proxy: an HTTP CONNECT
// exchange (the Basic authorisation header is always sent) or a SOCKS5
// negotiation with the target as a domain name, so the proxy resolves it
// (user name and password offered when either is set). The socket is made on
// `executor` and is ready for TLS or plain bytes to the target. No time limit
// of its own: a caller that needs one bounds the call.
[[nodiscard]] boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, ProxyConnectError>>
connect_via_proxy(boost::asio::any_io_executor executor, std::string host, std::uint16_t port,
                  ProxyEndpoint proxy);

// Judges a complete CONNECT reply head (through its blank line): 2xx stands
// the tunnel, 401/403/407 is AuthRequired, anything else ConnectionFailed.
[[nodiscard]] std::expected<void, ProxyConnectError> judge_connect_reply(std::string_view head);

}  // namespace exchange_core
