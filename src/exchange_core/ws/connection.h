#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/proxy_provider.h"
#include "exchange_core/ws/client_error.h"
#include "exchange_core/ws/time_limits.h"

namespace exchange_core::ws {

// A venue's websocket endpoint, parsed before anything is dialled so that a
// bad address is the venue's URL error, not a connection failure.
struct WsUrl {
    bool tls = true;     // "wss"; false for "ws"
    std::string host;    // may be empty: the proxied path refuses it as an invalid host
    std::uint16_t port = 0;   // the URL's, else 443 for "wss" and 80 for "ws"
    std::string target;  // path and query, at least "/"
};

// The parser's reason on failure; only "ws" and "wss" are accepted.
[[nodiscard]] std::expected<WsUrl, std::string> parse_ws_url(std::string_view text);

// The last round trip of a probe ping in microseconds, written by the
// connection and read without a lock by whoever handed it in.
using LatencyCell = std::shared_ptr<std::atomic<std::uint64_t>>;

// A pong of the latency probe: its 8-byte payload is the send time in Unix
// microseconds, big-endian; the cell gets the round trip, or 0 when that
// time lies ahead of the clock. Any other payload leaves the cell alone.
void record_probe_pong(const LatencyCell& cell, std::string_view payload);

// One application message to send.
struct WsOutgoing {
    enum class Kind : std::uint8_t { Text, Binary };
    Kind kind = Kind::Text;
    std::string payload;

    static WsOutgoing text(std::string payload) { return {Kind::Text, std::move(payload)}; }
    static WsOutgoing binary(std::string payload) { return {Kind::Binary, std::move(payload)}; }
};

struct LatencyProbe {
    LatencyCell cell;
    std::chrono::milliseconds period{3000};
};

// Unread messages a connection holds for its consumer, in payload bytes;
// beside the count limit, so that large messages cannot pile up without
// bound while the consumer is busy.
inline constexpr std::size_t default_item_byte_budget = std::size_t{64} << 20;

struct KeepAlive {
    std::function<WsOutgoing()> message;  // called once per period, on the connection's strand
    std::chrono::milliseconds period{0};
};

struct WsClientConfig {
    WsUrl url;
    // Added to the upgrade request in this order; a name that is not an HTTP
    // token or a value with a control byte fails the connect before dialling.
    std::vector<std::pair<std::string, std::string>> extra_headers;
    std::optional<LatencyProbe> latency_probe;
    std::optional<KeepAlive> keep_alive;
    // Asked before the connect; absent means always direct.
    std::shared_ptr<ProxyProvider> proxy_provider;
    // A text frame for which it answers true is dropped.
    std::function<bool(std::string_view)> text_filter;
    // Empty: the system's certificate store. Set: these PEM certificates are
    // trusted instead (loopback tests, pinned endpoints).
    std::string trusted_ca_pem;
    // The connect limit always applies; a venue stream sets the rest with
    // ws_time_limits(its ping interval).
    WsTimeLimits time_limits;
    // When the unread messages reach this many bytes the reader waits for
    // the consumer (TCP then slows the venue down); a single larger message
    // still passes alone.
    std::size_t item_byte_budget = default_item_byte_budget;
};

// A text frame as received; the venue decodes it.
struct WsText { std::string text; };
// A binary frame as received.
struct WsBinary { std::string data; };
// A message handed to `send` that did not reach the venue: its caller must
// learn that (an order must not stay pending forever), so it comes back as
// an item carrying the caller's tag.
struct WsCommandNotSent {
    std::string tag;
    WsClientError error;
};

using WsItem = std::variant<WsText, WsBinary, WsCommandNotSent, WsClientError>;

// One open websocket, direct or through a proxy, TLS or plain. Its reader,
// writer, latency probe and keep-alive are coroutines on one strand of their
// own that feed the item queue; the consumer awaits items in the order they
// arose. Pings are answered while the reader reads. A fatal item
// (Transport or ConnectionClosed) is the last; the stream then ends, as it
// does when the reader ends: after a refused frame or the venue's close
// frame within the close limit, after silence within the silence limit.
// Dropping the connection stops everything and closes the socket. Never
// reconnects by itself.
class WsConnection {
public:
    struct Impl;

    explicit WsConnection(std::shared_ptr<Impl> impl);
    WsConnection(WsConnection&&) noexcept;
    WsConnection& operator=(WsConnection&&) noexcept;
    ~WsConnection();

    // The next item; none once the stream has ended, and ever after. One
    // consumer awaits at a time; any executor.
    [[nodiscard]] boost::asio::awaitable<std::optional<WsItem>> next();

    // Queues a message for the writer; any thread. Fails at once with
    // ConnectionClosed when the stream has ended; a later failure comes back
    // as a WsCommandNotSent item with `tag`.
    [[nodiscard]] std::expected<void, WsClientError> send(WsOutgoing message, std::string tag = {});

    // Payload bytes received and not yet taken by `next`; any thread.
    [[nodiscard]] std::size_t queued_bytes() const;

private:
    std::shared_ptr<Impl> impl_;
};

// Opens the connection: the provider's proxy (asked once, before dialling)
// or a direct connect, then TLS for "wss", then the upgrade. A direct connect
// that fails on I/O or TLS tells the provider (mark_proxy_failed); a proxied
// failure comes back as ProxyError and the provider is not told, except an
// upgrade the venue refused with a status: that is the venue's answer, so
// it is Transport with the UpgradeRefused kind either way. The whole call is
// bounded by the connect limit (TimedOut; a direct connect then tells the
// provider). The connection's strand is made from the awaiting coroutine's
// executor.
[[nodiscard]] boost::asio::awaitable<std::expected<WsConnection, WsClientError>> ws_client_connect(
    WsClientConfig config);

}  // namespace exchange_core::ws
