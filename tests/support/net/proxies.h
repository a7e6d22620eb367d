#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_record.h"

namespace quelt_test {

struct ProxyCredentials {
    std::string username;
    std::string password;
};

// Both proxies forward only to loopback targets (127.0.0.0/8, ::1, localhost):
// a client under test that is pointed anywhere else is refused.

struct ConnectProxyOptions {
    // Set: the Proxy-Authorization header must carry these (Basic), else 407.
    // Unset: any authorisation header, or none, is let through.
    std::optional<ProxyCredentials> credentials;
    // Every connection is closed as soon as it is accepted.
    bool refuse = false;
    // Non-zero: every reply is written in pieces of this many bytes with
    // `piece_pause` between them.
    std::size_t reply_piece_bytes = 0;
    std::chrono::milliseconds piece_pause{5};
    // Non-zero: the 200 reply carries a padding header line of this many bytes.
    std::size_t reply_padding_bytes = 0;
    // Sent as it stands instead of the proxy's own reply, after which the
    // connection is closed: odd status lines, an end before the blank line.
    std::optional<std::string> reply;
};

// An HTTP CONNECT proxy on 127.0.0.1 with a port the system picks. It runs
// on its own thread; every method is safe to call from the test thread.
class ConnectProxy {
public:
    [[nodiscard]] static std::expected<ConnectProxy, std::string> start(ConnectProxyOptions options = {});

    ConnectProxy(ConnectProxy&&) noexcept;
    ConnectProxy& operator=(ConnectProxy&&) noexcept;
    ~ConnectProxy();

    std::uint16_t port() const;
    // For connections accepted from now on.
    void set_options(ConnectProxyOptions options);

    std::size_t accepted_connections() const;
    std::size_t tunnels_opened() const;           // 200 replies sent and relays started
    std::vector<HttpRequest> requests() const;    // every request head read, target "host:port"

    [[nodiscard]] bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_tunnels(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    struct Impl;
    explicit ConnectProxy(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// What one SOCKS client asked for, as far as its negotiation went.
struct SocksRequest {
    enum class AddressType { None, Ipv4, Domain, Ipv6 };

    int version = 0;                    // 4 (also 4a) or 5
    std::vector<std::uint8_t> methods;  // SOCKS5: the authentication methods offered
    bool password_auth = false;         // SOCKS5: the username/password step took place
    std::string username;               // that step's user name, or the SOCKS4 user id
    std::string password;
    AddressType address_type = AddressType::None;  // SOCKS4a's name counts as Domain
    std::string host;                   // address text or the name as sent
    std::uint16_t port = 0;
    bool granted = false;
};

struct SocksProxyOptions {
    // Set: SOCKS5 clients must authenticate with these (RFC 1929) and are
    // refused otherwise; a SOCKS4 user id must equal the user name.
    // Unset: no authentication (a client that offers only username/password
    // gets it, with any name and password).
    std::optional<ProxyCredentials> credentials;
    bool refuse = false;
    std::size_t reply_piece_bytes = 0;
    std::chrono::milliseconds piece_pause{5};
    // Non-zero: every SOCKS5 connect request is answered with this reply
    // code (SOCKS4 with "rejected") and the connection closed.
    std::uint8_t reply_code = 0;
};

// A SOCKS proxy (5 with remote name resolution, 4 and 4a) on 127.0.0.1.
class SocksProxy {
public:
    [[nodiscard]] static std::expected<SocksProxy, std::string> start(SocksProxyOptions options = {});

    SocksProxy(SocksProxy&&) noexcept;
    SocksProxy& operator=(SocksProxy&&) noexcept;
    ~SocksProxy();

    std::uint16_t port() const;
    void set_options(SocksProxyOptions options);

    std::size_t accepted_connections() const;
    std::size_t tunnels_opened() const;
    std::vector<SocksRequest> requests() const;  // recorded when a negotiation ends

    [[nodiscard]] bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_tunnels(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    struct Impl;
    explicit SocksProxy(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelt_test
