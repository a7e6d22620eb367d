#pragma once

#include <string>
#include <variant>

#include "exchange_core/proxy_tunnel.h"

namespace exchange_core::ws {

// Why a websocket connection failed or a frame could not be read. Every
// venue error wraps it whole and shows its text unchanged.
struct WsClientError {
    // The websocket layer: I/O, TLS, handshake, protocol, a bad upgrade header.
    struct Transport { std::string message; };
    // A venue's text frame that its reader could not decode.
    struct Deserialization {
        std::string error;
        std::string raw_text;
    };
    // A venue's binary frame that its Protocol Buffers reader could not decode.
    struct ProtobufDecode { std::string message; };
    struct ConnectionClosed {};
    struct ProxyError { ProxyConnectError source; };

    using Kind = std::variant<Transport, Deserialization, ProtobufDecode, ConnectionClosed, ProxyError>;
    Kind kind;

    // Transport and ConnectionClosed end the connection's item stream.
    [[nodiscard]] bool is_fatal() const {
        return std::holds_alternative<Transport>(kind) || std::holds_alternative<ConnectionClosed>(kind);
    }

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

}  // namespace exchange_core::ws
