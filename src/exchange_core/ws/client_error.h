#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "exchange_core/proxy_tunnel.h"

namespace exchange_core::ws {

// What went wrong with a websocket, for a venue's retry policy to branch on;
// the error's text is for people and may change.
enum class WsErrorKind : std::uint8_t {
    Connect,         // resolving or connecting, directly or through the proxy
    TlsHandshake,    // TLS set-up, handshake or certificate check
    UpgradeRefused,  // the venue answered the upgrade with another status
    TimedOut,        // a time limit ran out: connect or silence
    ClosedByPeer,    // the venue sent a close frame
    Protocol,        // a frame or an upgrade answer the client refuses
    Transport,       // any other I/O failure
    Decode,          // a venue's frame that its reader could not decode
};

// Why a websocket connection failed or a frame could not be read. Every
// venue error wraps it whole and shows its text unchanged.
struct WsClientError {
    // The websocket layer: I/O, TLS, handshake, protocol, a bad upgrade
    // header, a time limit.
    struct Transport {
        std::string message;
        WsErrorKind kind = WsErrorKind::Transport;
        // UpgradeRefused: the answer's status, and its Retry-After when it
        // gave one in seconds.
        std::uint16_t http_status = 0;
        std::optional<std::chrono::seconds> retry_after;
    };
    // A venue's text frame that its reader could not decode.
    struct Deserialization {
        std::string error;
        std::string raw_text;
    };
    // A venue's binary frame that its Protocol Buffers reader could not decode.
    struct ProtobufDecode { std::string message; };
    // The venue closed the connection with a close frame (`close_code` its
    // code, 0 when it gave none), or the connection had already ended when
    // a message was handed to it.
    struct ConnectionClosed {
        std::uint16_t close_code = 0;
        std::string reason;
    };
    struct ProxyError { ProxyConnectError source; };

    using Kind = std::variant<Transport, Deserialization, ProtobufDecode, ConnectionClosed, ProxyError>;
    Kind kind;

    // Transport and ConnectionClosed end the connection's item stream.
    [[nodiscard]] bool is_fatal() const {
        return std::holds_alternative<Transport>(kind) || std::holds_alternative<ConnectionClosed>(kind);
    }

    // The kind of every alternative: a proxy's failure is Connect, or
    // TlsHandshake for TLS over its tunnel.
    [[nodiscard]] WsErrorKind error_kind() const;
    // UpgradeRefused: the status the venue answered; 0 otherwise.
    [[nodiscard]] std::uint16_t http_status() const;
    // UpgradeRefused with a Retry-After in seconds.
    [[nodiscard]] std::optional<std::chrono::seconds> retry_after() const;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

}  // namespace exchange_core::ws
