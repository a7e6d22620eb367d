#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace exchange_core {

enum class ProxyScheme : std::uint8_t { Http, Socks5 };

// Where one connection is dialled through. `address` is "host:port" (an IPv6
// host in brackets), or a whole proxy URL holding "://" whose scheme then
// decides the kind. Either credential may be empty.
struct ProxyEndpoint {
    std::string address;
    std::string username;
    std::string password;
    ProxyScheme scheme = ProxyScheme::Http;

    bool operator==(const ProxyEndpoint&) const = default;

    // "Http"/"Socks5", the address and the user name; the password is
    // always "***" when set, so the text may go into a log line.
    std::string debug_string() const;
};

// "http" or "socks5", as a proxy URL's scheme names them.
[[nodiscard]] std::string_view proxy_scheme_name(ProxyScheme scheme);

// The proxy choice of one connection (or one venue), asked before every
// websocket connect and every REST request. Shared between its owner and the
// clients that use it; every operation may be called from any thread at any
// time, so an implementation brings its own lock.
class ProxyProvider {
public:
    virtual ~ProxyProvider() = default;

    // The proxy to dial now; none means a direct connection.
    [[nodiscard]] virtual std::optional<ProxyEndpoint> current_stream_proxy() = 0;
    // A direct connect failed (I/O, TLS, time-out): steer the next choices.
    virtual void mark_proxy_failed() = 0;
    // The outcome of one use; a failure counts like mark_proxy_failed.
    virtual void report_proxy_result(bool success) = 0;
    // Candidates in order of preference; none stands for "direct".
    [[nodiscard]] virtual std::vector<std::optional<ProxyEndpoint>> candidate_proxy_endpoints() = 0;
};

// One endpoint (or direct) fixed at construction; failures change nothing.
// For clients whose proxy is chosen once by their caller.
class FixedProxyProvider final : public ProxyProvider {
public:
    explicit FixedProxyProvider(std::optional<ProxyEndpoint> endpoint = std::nullopt)
        : endpoint_(std::move(endpoint)) {}

    std::optional<ProxyEndpoint> current_stream_proxy() override { return endpoint_; }
    void mark_proxy_failed() override {}
    void report_proxy_result(bool) override {}
    std::vector<std::optional<ProxyEndpoint>> candidate_proxy_endpoints() override { return {endpoint_}; }

private:
    const std::optional<ProxyEndpoint> endpoint_;
};

}  // namespace exchange_core
