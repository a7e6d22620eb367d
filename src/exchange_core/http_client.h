#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/http_client_error.h"
#include "exchange_core/proxy_provider.h"

namespace exchange_core {

enum class HttpMethod : std::uint8_t { Get, Post, Put, Delete, Patch };

// A request as a venue client builds it. The URL is checked when the
// request is sent: one that does not parse fails that send, as a builder
// error, and never reaches the network.
struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Sent in this order, after Host (and Accept unless given here).
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

// The answer, whatever its status.
struct HttpResponse {
    std::uint16_t status = 0;
    std::string body;
};

// How one client dials and pools. The defaults are the HTTP layer's own;
// `base_http_client_options()` gives the program's shared client.
struct HttpClientOptions {
    // Everything from asking for a connection to the last body byte.
    std::chrono::milliseconds total_limit = std::chrono::seconds(30);
    // Resolving and connecting, within the total limit; none: the total only.
    std::optional<std::chrono::milliseconds> connect_limit;
    // An idle pooled connection older than this is closed, not reused.
    std::chrono::seconds pool_idle_limit = std::chrono::seconds(90);
    std::size_t pool_max_idle_per_host = 32;
    bool no_delay = false;
    // PEM of the only authority to trust; none: the system's store. Tests
    // trust their own authority this way.
    std::optional<std::string> ca_pem;
};

// The settings of the program's shared client: 30 s total, 5 s to connect,
// idle connections kept 600 s, at most 16 idle per host, no-delay.
[[nodiscard]] HttpClientOptions base_http_client_options();

// A proxy as a client dials it, normalised from a ProxyEndpoint: `address`
// is host:port and `scheme` the kind, whatever form the endpoint came in.
struct HttpProxy {
    ProxyEndpoint endpoint;
    std::string url;  // "socks5://host:port" or "http://host:port"
};

// Turns an endpoint into the proxy a client dials: an address holding "://"
// is a proxy URL whose scheme decides the kind ("http", "socks5",
// "socks5h"); any other address is host:port under the endpoint's scheme.
// The endpoint's user name and password are the credentials, also when
// both are empty.
[[nodiscard]] std::expected<HttpProxy, HttpTransportError> make_http_proxy(const ProxyEndpoint& endpoint);

// An HTTP/1.1 client over TLS (or plain TCP for "http" URLs), directly or
// through one proxy, with a pool of kept-alive connections. Thread-safe:
// any number of coroutines send through one client at once. Connections
// are pooled per io_context, and go when it goes.
class HttpClient {
public:
    [[nodiscard]] static std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> create(
        HttpClientOptions options, std::optional<HttpProxy> proxy = std::nullopt);

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpClientOptions& options() const;
    const std::optional<HttpProxy>& proxy() const;

    // Sends one request on a strand of the awaiting coroutine's executor and
    // reads the whole answer. Nothing is retried. A coroutine cancelled meanwhile
    // gets operation_aborted, as at any await.
    [[nodiscard]] boost::asio::awaitable<std::expected<HttpResponse, HttpTransportError>> send(
        HttpRequest request) const;

    struct Impl;

private:
    explicit HttpClient(std::shared_ptr<const Impl> impl);
    // Shared with every send in flight, so a client dropped mid-request
    // leaves nothing dangling.
    std::shared_ptr<const Impl> impl_;
};

// The program's shared direct client, built on first use with
// base_http_client_options(); a failure to build it stops the program with
// "Failed to create HTTP client".
[[nodiscard]] std::shared_ptr<const HttpClient> base_http_client();

// A client for `endpoint` that keeps the base client's total limit and TLS
// trust and the HTTP layer's defaults otherwise; no endpoint gives the base
// client itself.
[[nodiscard]] std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> build_proxied_http_client(
    const std::shared_ptr<const HttpClient>& base, const std::optional<ProxyEndpoint>& endpoint);

}  // namespace exchange_core
