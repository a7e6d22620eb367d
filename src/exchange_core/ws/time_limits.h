#pragma once

#include <chrono>

namespace exchange_core::ws {

// How long a venue stream may take to open, stay silent and close. Every
// venue stream takes its limits from `ws_time_limits` below, so a peer that
// stops answering is noticed the same way on every venue; a zero turns that
// limit off.
struct WsTimeLimits {
    // Resolving, dialling (or the proxy), TLS and the upgrade together: an
    // accepted TCP connection that never answers the upgrade must not hold
    // the caller.
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    // No byte from the venue for this long, control frames included, ends
    // the connection with the timed-out kind. It doubles as the pong
    // deadline: a venue that stops answering pings goes silent.
    std::chrono::milliseconds silence{0};
    // The closing handshake after a close frame or a refused frame: a peer
    // that keeps TCP open after it must not hold the end of the stream.
    std::chrono::milliseconds close{std::chrono::seconds(3)};
};

// Connects within 10 s; a venue that answers a TCP connect within a second
// and the upgrade within two has had five times that when the limit runs
// out. Silence ends the connection after one and a half of the venue's
// ping intervals: pings come in order over TCP, so one that is half a
// period late means the road or the venue has stalled, while a ping delayed
// by the venue's own scheduling still arrives in time.
[[nodiscard]] constexpr WsTimeLimits ws_time_limits(std::chrono::milliseconds venue_ping_interval) {
    WsTimeLimits limits;
    limits.silence = venue_ping_interval + venue_ping_interval / 2;
    return limits;
}

}  // namespace exchange_core::ws
