#include "exchange_core/http_client.h"

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/util/panic.h"
#include "exchange_core/proxy_tunnel.h"

namespace exchange_core {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Venue catalogues (every instrument with its filters) run to megabytes;
// the bound only stops a runaway answer from taking the memory.
constexpr std::uint64_t max_body_bytes = 256ull * 1024 * 1024;
constexpr std::uint32_t max_header_bytes = 64 * 1024;

HttpTransportError fail(HttpTransportError::Kind kind, std::string url, std::string message) {
    return HttpTransportError{kind, std::move(url), std::move(message)};
}

// Where a request goes, taken from its URL once.
struct Target {
    bool tls = true;
    std::string host;         // to resolve and to check the certificate against (IPv6 without brackets)
    std::uint16_t port = 443;
    std::string host_header;  // host[:port] as written
    std::string path_and_query;
    std::string shown_url;    // scheme://host[:port]/path: never the query
};

std::expected<Target, HttpTransportError> parse_target(const std::string& text) {
    auto url = boost::urls::parse_uri(text);
    // The text itself may carry a signed query: it stays out of the error.
    if (!url) return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "invalid URL"));
    Target t;
    if (url->scheme_id() == boost::urls::scheme::https) t.tls = true;
    else if (url->scheme_id() == boost::urls::scheme::http) t.tls = false;
    else return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "URL scheme is not http or https"));
    if (url->host_type() == boost::urls::host_type::ipv6) t.host = std::string(url->host_address());
    else t.host = std::string(url->host());
    if (t.host.empty()) return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "URL has no host"));
    t.port = t.tls ? 443 : 80;
    if (url->has_port()) {
        if (url->port().empty() || url->port_number() == 0)
            return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "invalid port in URL"));
        t.port = url->port_number();
    }
    t.host_header = std::string(url->encoded_host_and_port());
    const std::string path = url->encoded_path().empty() ? std::string("/") : std::string(url->encoded_path());
    t.path_and_query = path;
    if (url->has_query()) t.path_and_query += "?" + std::string(url->encoded_query());
    t.shown_url = fmt::format("{}://{}{}", t.tls ? "https" : "http", t.host_header, path);
    return t;
}

bool is_ip_address(const std::string& host) {
    boost::system::error_code ec;
    (void)asio::ip::make_address(host, ec);
    return !ec;
}

// One kept-alive connection. The TLS context is held so that a pooled
// connection never outlives it.
struct Connection {
    std::shared_ptr<ssl::context> tls_context;
    std::optional<tcp::socket> plain;
    std::optional<ssl::stream<tcp::socket>> tls;
    beast::flat_buffer buffer;

    tcp::socket& socket() { return tls ? tls->next_layer() : *plain; }
};

// A pooled connection the server has closed (or written to unasked) reads
// as ready; only a quiet one can carry the next request.
bool still_quiet(Connection& c) {
    if (c.buffer.size() != 0) return false;
    if (c.tls && SSL_pending(c.tls->native_handle()) > 0) return false;
    pollfd p{c.socket().native_handle(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Idle connections live in their io_context, so they are closed with it
// and never outlive the services their sockets belong to.
class IdlePool final : public asio::execution_context::service {
public:
    using key_type = IdlePool;
    static inline asio::execution_context::id id;

    explicit IdlePool(asio::execution_context& context) : asio::execution_context::service(context) {}

    std::unique_ptr<Connection> take(const std::string& key, std::chrono::steady_clock::time_point now,
                                     std::chrono::seconds idle_limit) {
        std::deque<Idle> stale;
        std::unique_ptr<Connection> found;
        {
            std::lock_guard lock(mutex_);
            auto it = idle_.find(key);
            if (it == idle_.end()) return nullptr;
            auto& list = it->second;
            while (!list.empty() && !found) {
                Idle candidate = std::move(list.back());
                list.pop_back();
                if (now - candidate.since < idle_limit && still_quiet(*candidate.connection))
                    found = std::move(candidate.connection);
                else
                    stale.push_back(std::move(candidate));
            }
            if (list.empty()) idle_.erase(it);
        }
        return found;
    }

    void put(const std::string& key, std::unique_ptr<Connection> connection, std::chrono::steady_clock::time_point now,
             std::chrono::seconds idle_limit, std::size_t max_idle) {
        std::deque<Idle> dropped;
        std::lock_guard lock(mutex_);
        // Connections of clients that are gone are found here too: every
        // return sweeps what has idled past its limit.
        for (auto it = idle_.begin(); it != idle_.end();) {
            auto& list = it->second;
            while (!list.empty() && now - list.front().since >= idle_limit) {
                dropped.push_back(std::move(list.front()));
                list.pop_front();
            }
            it = list.empty() ? idle_.erase(it) : std::next(it);
        }
        if (max_idle == 0) return;
        auto& list = idle_[key];
        list.push_back(Idle{std::move(connection), now});
        while (list.size() > max_idle) {
            dropped.push_back(std::move(list.front()));
            list.pop_front();
        }
    }

private:
    struct Idle {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point since;
    };

    void shutdown() override {
        std::map<std::string, std::deque<Idle>> closing;
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
    }

    std::mutex mutex_;
    std::map<std::string, std::deque<Idle>> idle_;
};

http::verb verb_of(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return http::verb::get;
        case HttpMethod::Post: return http::verb::post;
        case HttpMethod::Put: return http::verb::put;
        case HttpMethod::Delete: return http::verb::delete_;
        case HttpMethod::Patch: return http::verb::patch;
    }
    return http::verb::get;
}

// A line break in a header would let one header smuggle in another.
bool header_text_is_safe(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::expected<http::request<http::string_body>, HttpTransportError> build_request(const HttpRequest& request,
                                                                                   const Target& target) {
    http::request<http::string_body> req{verb_of(request.method), target.path_and_query, 11};
    req.set(http::field::host, target.host_header);
    bool accept_given = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !header_text_is_safe(name) || !header_text_is_safe(value) ||
            name.find_first_of(" :\t") != std::string::npos)
            return std::unexpected(fail(HttpTransportError::Kind::Builder, target.shown_url, "invalid header"));
        accept_given = accept_given || beast::iequals(name, "accept");
    }
    if (!accept_given) req.set(http::field::accept, "*/*");
    for (const auto& [name, value] : request.headers) req.insert(name, value);
    if (request.body) req.body() = *request.body;
    req.prepare_payload();
    return req;
}

}  // namespace

struct HttpClient::Impl {
    HttpClientOptions options;
    std::optional<HttpProxy> proxy;
    std::shared_ptr<ssl::context> tls_context;
    std::uint64_t id = 0;

    static asio::awaitable<std::expected<HttpResponse, HttpTransportError>> send(std::shared_ptr<const Impl> self,
                                                                                 HttpRequest request);
    static asio::awaitable<std::expected<HttpResponse, HttpTransportError>> exchange(
        std::shared_ptr<const Impl> self, Target target, HttpRequest request);
    static asio::awaitable<std::expected<std::unique_ptr<Connection>, HttpTransportError>> open(
        std::shared_ptr<const Impl> self, Target target);
    static asio::awaitable<std::expected<tcp::socket, HttpTransportError>> dial(std::shared_ptr<const Impl> self,
                                                                                Target target);
    static asio::awaitable<std::expected<tcp::socket, HttpTransportError>> dial_direct(Target target);
};

namespace {

std::atomic<std::uint64_t> next_client_id{1};

std::string pool_key(std::uint64_t client, const Target& t) {
    return fmt::format("{}|{}|{}|{}", client, t.tls ? 's' : 'p', t.host, t.port);
}

asio::awaitable<bool> cancelled_from_outside() {
    auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

asio::awaitable<std::expected<tcp::socket, HttpTransportError>> HttpClient::Impl::dial_direct(Target target) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [rec, endpoints] = co_await resolver.async_resolve(target.host, std::to_string(target.port), use_tuple);
    if (rec)
        co_return std::unexpected(fail(HttpTransportError::Kind::Connect, target.shown_url, "dns error: " + rec.message()));
    tcp::socket socket(executor);
    auto [cec, endpoint] = co_await asio::async_connect(socket, endpoints, use_tuple);
    if (cec) co_return std::unexpected(fail(HttpTransportError::Kind::Connect, target.shown_url, cec.message()));
    co_return std::move(socket);
}

asio::awaitable<std::expected<tcp::socket, HttpTransportError>> HttpClient::Impl::dial(std::shared_ptr<const Impl> self,
                                                                                      Target target) {
    auto executor = co_await asio::this_coro::executor;
    if (self->proxy) {
        auto tunnel = co_await connect_via_proxy(executor, target.host, target.port, self->proxy->endpoint);
        if (!tunnel)
            co_return std::unexpected(
                fail(HttpTransportError::Kind::Connect, target.shown_url, "proxy: " + tunnel.error().to_string()));
        co_return std::move(*tunnel);
    }
    if (!self->options.connect_limit) co_return co_await dial_direct(target);
    asio::steady_timer limit(executor);
    limit.expires_after(*self->options.connect_limit);
    auto raced = co_await (dial_direct(target) || limit.async_wait(use_tuple));
    if (raced.index() == 0) co_return std::move(std::get<0>(raced));
    co_return std::unexpected(fail(HttpTransportError::Kind::Timeout, target.shown_url,
                                   fmt::format("no connection within {} ms", self->options.connect_limit->count())));
}

asio::awaitable<std::expected<std::unique_ptr<Connection>, HttpTransportError>> HttpClient::Impl::open(
    std::shared_ptr<const Impl> self, Target target) {
    auto socket = co_await dial(self, target);
    if (!socket) co_return std::unexpected(std::move(socket.error()));
    if (self->options.no_delay) {
        boost::system::error_code ignored;
        socket->set_option(tcp::no_delay(true), ignored);
    }
    auto connection = std::make_unique<Connection>();
    if (!target.tls) {
        connection->plain.emplace(std::move(*socket));
        co_return connection;
    }
    connection->tls_context = self->tls_context;
    connection->tls.emplace(std::move(*socket), *self->tls_context);
    auto& stream = *connection->tls;
    if (!is_ip_address(target.host)) SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str());
    stream.set_verify_mode(ssl::verify_peer);
    stream.set_verify_callback(ssl::host_name_verification(target.host));
    auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, use_tuple);
    if (hec)
        co_return std::unexpected(
            fail(HttpTransportError::Kind::Connect, target.shown_url, "TLS handshake: " + hec.message()));
    co_return connection;
}

asio::awaitable<std::expected<HttpResponse, HttpTransportError>> HttpClient::Impl::exchange(
    std::shared_ptr<const Impl> self, Target target, HttpRequest request) {
    auto req = build_request(request, target);
    if (!req) co_return std::unexpected(std::move(req.error()));

    auto executor = co_await asio::this_coro::executor;
    auto& pool = asio::use_service<IdlePool>(asio::query(executor, asio::execution::context));
    const std::string key = pool_key(self->id, target);
    auto connection = pool.take(key, std::chrono::steady_clock::now(), self->options.pool_idle_limit);
    if (!connection) {
        auto opened = co_await open(self, target);
        if (!opened) co_return std::unexpected(std::move(opened.error()));
        connection = std::move(*opened);
    }

    http::response_parser<http::string_body> parser;
    parser.body_limit(max_body_bytes);
    parser.header_limit(max_header_bytes);
    boost::system::error_code wec, rec;
    if (connection->tls) {
        std::tie(wec, std::ignore) = co_await http::async_write(*connection->tls, *req, use_tuple);
        if (!wec) std::tie(rec, std::ignore) = co_await http::async_read(*connection->tls, connection->buffer, parser, use_tuple);
    } else {
        std::tie(wec, std::ignore) = co_await http::async_write(*connection->plain, *req, use_tuple);
        if (!wec) std::tie(rec, std::ignore) = co_await http::async_read(*connection->plain, connection->buffer, parser, use_tuple);
    }
    if (wec) co_return std::unexpected(fail(HttpTransportError::Kind::Request, target.shown_url, "write: " + wec.message()));
    if (rec) co_return std::unexpected(fail(HttpTransportError::Kind::Request, target.shown_url, "read: " + rec.message()));

    const bool reusable = parser.keep_alive();
    auto& message = parser.get();
    HttpResponse response{static_cast<std::uint16_t>(message.result_int()), std::move(message.body())};
    if (reusable)
        pool.put(key, std::move(connection), std::chrono::steady_clock::now(), self->options.pool_idle_limit,
                 self->options.pool_max_idle_per_host);
    co_return response;
}

asio::awaitable<std::expected<HttpResponse, HttpTransportError>> HttpClient::Impl::send(std::shared_ptr<const Impl> self,
                                                                                       HttpRequest request) {
    auto target = parse_target(request.url);
    if (!target) co_return std::unexpected(std::move(target.error()));
    const std::string shown = target->shown_url;
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer limit(executor);
    limit.expires_after(self->options.total_limit);
    auto raced = co_await (exchange(self, std::move(*target), std::move(request)) || limit.async_wait(use_tuple));
    // The caller's own cancellation is no failure of the request: it ends
    // quietly, the way every cancelled await does.
    if (co_await cancelled_from_outside()) throw boost::system::system_error(asio::error::operation_aborted);
    if (raced.index() == 0) co_return std::move(std::get<0>(raced));
    co_return std::unexpected(fail(HttpTransportError::Kind::Timeout, shown,
                                   fmt::format("no complete answer within {} ms", self->options.total_limit.count())));
}

HttpClient::HttpClient(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return impl_->options; }
const std::optional<HttpProxy>& HttpClient::proxy() const { return impl_->proxy; }

asio::awaitable<std::expected<HttpResponse, HttpTransportError>> HttpClient::send(HttpRequest request) const {
    // The request races its time limit: the two sides and the cancellation
    // between them must not run on two workers at once, so each send gets
    // a strand of its own.
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::co_spawn(asio::make_strand(executor), Impl::send(impl_, std::move(request)),
                                      asio::use_awaitable);
}

std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> HttpClient::create(HttpClientOptions options,
                                                                                        std::optional<HttpProxy> proxy) {
    auto impl = std::make_shared<Impl>();
    try {
        impl->tls_context = std::make_shared<ssl::context>(ssl::context::tls_client);
    } catch (const std::exception& e) {
        return std::unexpected(fail(HttpTransportError::Kind::Builder, "", std::string("TLS context: ") + e.what()));
    }
    auto& context = *impl->tls_context;
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    boost::system::error_code ec;
    if (options.ca_pem) context.add_certificate_authority(asio::buffer(*options.ca_pem), ec);
    else context.set_default_verify_paths(ec);
    if (ec) return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "TLS trust store: " + ec.message()));
    context.set_verify_mode(ssl::verify_peer);
    impl->options = std::move(options);
    impl->proxy = std::move(proxy);
    impl->id = next_client_id.fetch_add(1, std::memory_order_relaxed);
    return std::shared_ptr<const HttpClient>(new HttpClient(std::move(impl)));
}

HttpClientOptions base_http_client_options() {
    HttpClientOptions o;
    o.total_limit = std::chrono::seconds(30);
    o.connect_limit = std::chrono::seconds(5);
    o.pool_idle_limit = std::chrono::seconds(600);
    o.pool_max_idle_per_host = 16;
    o.no_delay = true;
    return o;
}

std::shared_ptr<const HttpClient> base_http_client() {
    static const std::shared_ptr<const HttpClient> client = [] {
        auto made = HttpClient::create(base_http_client_options());
        if (!made) {
            quelt_core::util::report_panic(
                std::make_exception_ptr(std::runtime_error("Failed to create HTTP client: " + made.error().to_string())),
                "base HTTP client");
            std::abort();
        }
        return std::move(*made);
    }();
    return client;
}

std::expected<HttpProxy, HttpTransportError> make_http_proxy(const ProxyEndpoint& endpoint) {
    const bool is_url = endpoint.address.find("://") != std::string::npos;
    const std::string text =
        is_url ? endpoint.address : fmt::format("{}://{}", proxy_scheme_name(endpoint.scheme), endpoint.address);
    // The address may hold credentials (user:password@): it stays out of
    // the error texts.
    auto url = boost::urls::parse_uri(text);
    if (!url) return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "invalid proxy address"));
    ProxyScheme scheme = endpoint.scheme;
    if (is_url) {
        std::string name(url->scheme());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "http") scheme = ProxyScheme::Http;
        else if (name == "socks5" || name == "socks5h") scheme = ProxyScheme::Socks5;
        else return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "unsupported proxy scheme"));
    }
    if (url->encoded_host().empty())
        return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "proxy address has no host"));
    std::uint16_t port = scheme == ProxyScheme::Http ? 80 : 1080;
    if (url->has_port()) {
        if (url->port().empty() || url->port_number() == 0)
            return std::unexpected(fail(HttpTransportError::Kind::Builder, "", "invalid proxy port"));
        port = url->port_number();
    }
    HttpProxy proxy;
    proxy.endpoint.address = fmt::format("{}:{}", std::string_view(url->encoded_host()), port);
    proxy.endpoint.username = endpoint.username;
    proxy.endpoint.password = endpoint.password;
    proxy.endpoint.scheme = scheme;
    proxy.url = fmt::format("{}://{}", proxy_scheme_name(scheme), proxy.endpoint.address);
    return proxy;
}

std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> build_proxied_http_client(
    const std::shared_ptr<const HttpClient>& base, const std::optional<ProxyEndpoint>& endpoint) {
    if (!endpoint) return base;
    auto proxy = make_http_proxy(*endpoint);
    if (!proxy) return std::unexpected(std::move(proxy.error()));
    // A proxied client starts from the HTTP layer's defaults: only the time
    // limit and the trusted authorities carry over.
    HttpClientOptions options;
    options.total_limit = base->options().total_limit;
    options.ca_pem = base->options().ca_pem;
    return HttpClient::create(std::move(options), std::move(*proxy));
}

}  // namespace exchange_core
