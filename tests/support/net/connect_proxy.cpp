#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/evp.h>

#include "proxies.h"
#include "proxy_common.h"

namespace quelt_test {

namespace asio = boost::asio;
using detail::Handshake;
using detail::tcp;

namespace {
using Core = detail::ProxyCore<ConnectProxyOptions, HttpRequest>;
}  // namespace

struct ConnectProxy::Impl : Core {
    using Core::Core;
};

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// A client that never ends its request head must not grow the buffer forever.
constexpr std::size_t max_request_head = 16 * 1024;

std::string base64(std::string_view data) {
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The head without its final blank line.
std::optional<HttpRequest> parse_head(std::string_view head) {
    HttpRequest request;
    const auto first_end = head.find("\r\n");
    const std::string_view first = head.substr(0, first_end);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return std::nullopt;
    request.method = std::string(first.substr(0, sp1));
    request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view rest = first_end == std::string_view::npos ? std::string_view{} : head.substr(first_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    return request;
}

struct Target {
    std::string host;
    std::uint16_t port = 0;
};

std::optional<Target> parse_target(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string_view port_text = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
        return std::nullopt;
    }
    return Target{std::string(host), static_cast<std::uint16_t>(port)};
}

bool authorised(const HttpRequest& request, const ProxyCredentials& credentials) {
    const auto header = request.header("Proxy-Authorization");
    if (!header) return false;
    const std::string_view value = trim(*header);
    const auto space = value.find(' ');
    if (space == std::string_view::npos || !iequals(value.substr(0, space), "Basic")) return false;
    return trim(value.substr(space + 1)) == base64(credentials.username + ":" + credentials.password);
}

std::string status_reply(std::string_view status_line, std::string_view extra_headers = {}) {
    return std::string("HTTP/1.1 ") + std::string(status_line) + "\r\n" + std::string(extra_headers) +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

asio::awaitable<void> reply_and_close(std::shared_ptr<Handshake> h, std::string reply, ConnectProxyOptions options) {
    co_await detail::write_reply(*h, std::move(reply), options.reply_piece_bytes, options.piece_pause);
    h->close();
}

// Reads up to and including the blank line; what follows it is returned too.
asio::awaitable<std::optional<std::pair<std::string, std::string>>> read_head(Handshake& h, bool& too_large) {
    std::string buffer;
    for (;;) {
        if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            co_return std::pair{buffer.substr(0, end), buffer.substr(end + 4)};
        }
        if (buffer.size() > max_request_head) {
            too_large = true;
            co_return std::nullopt;
        }
        char chunk[1024];
        auto [ec, n] = co_await h.socket.async_read_some(asio::buffer(chunk), use_tuple);
        if (ec) co_return std::nullopt;
        buffer.append(chunk, n);
    }
}

asio::awaitable<void> serve(Core* core, tcp::socket socket) {
    const auto options = core->options();
    auto h = std::make_shared<Handshake>(core->io.closers(), std::move(socket));
    if (options.refuse) {
        h->close();
        co_return;
    }
    bool too_large = false;
    auto head = co_await read_head(*h, too_large);
    if (!head) {
        if (too_large) co_await reply_and_close(h, status_reply("431 Request Header Fields Too Large"), options);
        co_return;
    }
    auto request = parse_head(head->first);
    if (!request) {
        co_await reply_and_close(h, status_reply("400 Bad Request"), options);
        co_return;
    }
    core->record.update([&](Core::Record& r) { r.requests.push_back(*request); });

    if (request->method != "CONNECT") {
        co_await reply_and_close(h, status_reply("405 Method Not Allowed"), options);
        co_return;
    }
    if (options.credentials && !authorised(*request, *options.credentials)) {
        co_await reply_and_close(h, status_reply("407 Proxy Authentication Required",
                                                 "Proxy-Authenticate: Basic realm=\"loopback\"\r\n"), options);
        co_return;
    }
    if (options.reply) {
        co_await reply_and_close(h, *options.reply, options);
        co_return;
    }
    const auto target = parse_target(request->target);
    if (!target) {
        co_await reply_and_close(h, status_reply("400 Bad Request"), options);
        co_return;
    }
    auto upstream = co_await detail::connect_loopback_target(target->host, target->port);
    if (!upstream) {
        const bool forbidden = upstream.error() == detail::TargetFailure::NotLoopback;
        co_await reply_and_close(h, status_reply(forbidden ? "403 Forbidden" : "502 Bad Gateway"), options);
        co_return;
    }
    std::string reply = "HTTP/1.1 200 Connection established\r\n";
    if (options.reply_padding_bytes > 0) {
        reply += "X-Padding: " + std::string(options.reply_padding_bytes, 'p') + "\r\n";
    }
    reply += "\r\n";
    if (!co_await detail::write_reply(*h, std::move(reply), options.reply_piece_bytes, options.piece_pause)) {
        co_return;
    }
    core->record.update([](Core::Record& r) { ++r.tunnels; });
    detail::start_relay(core->io.closers(), std::move(h->socket), std::move(*upstream), std::move(head->second));
}

}  // namespace

ConnectProxy::ConnectProxy(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ConnectProxy::ConnectProxy(ConnectProxy&&) noexcept = default;
ConnectProxy& ConnectProxy::operator=(ConnectProxy&&) noexcept = default;
ConnectProxy::~ConnectProxy() = default;

std::expected<ConnectProxy, std::string> ConnectProxy::start(ConnectProxyOptions options) {
    auto impl = std::make_unique<Impl>(std::move(options));
    Core* core = impl.get();
    auto started = detail::listen_and_serve(*core, [core](tcp::socket socket) {
        detail::spawn(core->io.context(), serve(core, std::move(socket)));
    });
    if (!started) return std::unexpected(started.error());
    return ConnectProxy(std::move(impl));
}

std::uint16_t ConnectProxy::port() const { return impl_->port; }

void ConnectProxy::set_options(ConnectProxyOptions options) { impl_->set_options(std::move(options)); }

std::size_t ConnectProxy::accepted_connections() const { return impl_->accepted(); }

std::size_t ConnectProxy::tunnels_opened() const { return impl_->tunnels(); }

std::vector<HttpRequest> ConnectProxy::requests() const { return impl_->requests(); }

bool ConnectProxy::wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_accepted(n, timeout);
}

bool ConnectProxy::wait_for_tunnels(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_tunnels(n, timeout);
}

bool ConnectProxy::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_requests(n, timeout);
}

}  // namespace quelt_test
