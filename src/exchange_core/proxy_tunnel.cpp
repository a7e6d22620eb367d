#include "exchange_core/proxy_tunnel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace exchange_core {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Proxies answer in ASCII; anything else is shown as the replacement
// character so an error text stays valid UTF-8.
std::string printable_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else out += "\xEF\xBF\xBD";
    }
    return out;
}

std::string base64(std::string_view in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const auto rest = in.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

ProxyConnectError io_error(std::string message) { return {ProxyConnectError::Io{std::move(message)}}; }
ProxyConnectError socks_error(std::string message) { return {ProxyConnectError::Socks5{std::move(message)}}; }

struct ProxyAddress {
    ProxyScheme scheme;
    std::string host;
    std::string port;
};

// "host:port", "[v6]:port", or a proxy URL whose scheme overrides the
// endpoint's (its user part and path are not the endpoint's credentials).
std::expected<ProxyAddress, std::string> split_proxy_address(const ProxyEndpoint& proxy) {
    std::string_view rest = trim(proxy.address);
    ProxyScheme scheme = proxy.scheme;
    if (const auto sep = rest.find("://"); sep != std::string_view::npos) {
        const auto name = lower(rest.substr(0, sep));
        if (name == "http") scheme = ProxyScheme::Http;
        else if (name == "socks5" || name == "socks5h") scheme = ProxyScheme::Socks5;
        else return std::unexpected("unsupported proxy scheme '" + name + "'");
        rest.remove_prefix(sep + 3);
        if (const auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
        if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    std::string_view host;
    std::string_view port;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || rest.substr(close + 1).size() < 2 || rest[close + 1] != ':')
            return std::unexpected("invalid socket address");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::unexpected("invalid socket address");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (host.empty() || port.empty() || ec != std::errc{} || end != port.data() + port.size() || number > 65535)
        return std::unexpected("invalid socket address");
    return ProxyAddress{scheme, std::string(host), std::string(port)};
}

// Tries every resolved address in turn; the last failure stands.
asio::awaitable<std::expected<tcp::socket, std::string>> dial(asio::any_io_executor executor,
                                                               const ProxyAddress& address) {
    tcp::resolver resolver(executor);
    auto [rec, results] = co_await resolver.async_resolve(address.host, address.port, use_tuple);
    if (rec == asio::error::operation_aborted) co_return std::unexpected(rec.message());
    if (rec || results.empty()) co_return std::unexpected(std::string("could not resolve to any address"));
    tcp::socket socket(executor);
    auto [cec, ep] = co_await asio::async_connect(socket, results, use_tuple);
    if (cec) co_return std::unexpected(cec.message());
    socket.set_option(tcp::no_delay(true));
    co_return std::move(socket);
}

std::string host_for_request(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

asio::awaitable<std::expected<void, ProxyConnectError>> http_connect(tcp::socket& socket, const std::string& host,
                                                                     std::uint16_t port, const ProxyEndpoint& proxy) {
    const auto target = host_for_request(host) + ":" + std::to_string(port);
    // Sent even without credentials: some proxies expect the header always.
    const auto request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                         "\r\nProxy-Authorization: Basic " + base64(proxy.username + ":" + proxy.password) +
                         "\r\n\r\n";
    auto [wec, written] = co_await asio::async_write(socket, asio::buffer(request), use_tuple);
    if (wec) co_return std::unexpected(io_error(wec.message()));
    if (written == 0) co_return std::unexpected(io_error("failed to write whole buffer"));

    std::string head;
    std::array<char, 1024> piece{};
    for (;;) {
        auto [rec, n] = co_await socket.async_read_some(asio::buffer(piece), use_tuple);
        if (rec == asio::error::eof)
            co_return std::unexpected(io_error("proxy closed the connection before the end of its reply"));
        if (rec) co_return std::unexpected(io_error(rec.message()));
        // Only the newly read bytes and the three before them can complete
        // the blank line.
        const auto from = head.size() >= 3 ? head.size() - 3 : 0;
        head.append(piece.data(), n);
        if (head.size() >= 4 && head.find("\r\n\r\n", from) != std::string::npos) break;
        if (head.size() > max_proxy_reply_bytes)
            co_return std::unexpected(io_error("proxy reply head exceeds " + std::to_string(max_proxy_reply_bytes) +
                                               " bytes"));
    }
    co_return judge_connect_reply(head);
}

std::string socks_reply_text(std::uint8_t code) {
    switch (code) {
        case 1: return "general SOCKS server failure";
        case 2: return "connection not allowed by ruleset";
        case 3: return "network unreachable";
        case 4: return "host unreachable";
        case 5: return "connection refused";
        case 6: return "TTL expired";
        case 7: return "command not supported";
        case 8: return "address type not supported";
        default: return "unknown SOCKS5 reply code " + std::to_string(code);
    }
}

asio::awaitable<std::expected<void, std::string>> write_all(tcp::socket& socket,
                                                            const std::vector<std::uint8_t>& bytes) {
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes), use_tuple);
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> read_exact(tcp::socket& socket, std::uint8_t* into, std::size_t n) {
    auto [ec, got] = co_await asio::async_read(socket, asio::buffer(into, n), use_tuple);
    if (ec == asio::error::eof) co_return std::unexpected(std::string("proxy closed the connection"));
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// RFC 1928 with the RFC 1929 user name and password step; the target goes
// as a domain name so that the proxy resolves it.
asio::awaitable<std::expected<void, std::string>> socks5_connect(tcp::socket& socket, const std::string& host,
                                                                 std::uint16_t port, const ProxyEndpoint& proxy) {
    const bool with_password = !proxy.username.empty() || !proxy.password.empty();
    if (proxy.username.size() > 255 || proxy.password.size() > 255)
        co_return std::unexpected(std::string("user name or password longer than 255 bytes"));
    if (host.size() > 255) co_return std::unexpected(std::string("host name longer than 255 bytes"));

    const std::vector<std::uint8_t> greeting =
        with_password ? std::vector<std::uint8_t>{5, 1, 2} : std::vector<std::uint8_t>{5, 1, 0};
    if (auto r = co_await write_all(socket, greeting); !r) co_return r;
    std::array<std::uint8_t, 2> chosen{};
    if (auto r = co_await read_exact(socket, chosen.data(), 2); !r) co_return r;
    if (chosen[0] != 5) co_return std::unexpected(std::string("invalid SOCKS5 reply version"));
    if (chosen[1] == 0xFF) co_return std::unexpected(std::string("no acceptable authentication methods"));
    if (chosen[1] != (with_password ? 2 : 0))
        co_return std::unexpected("unknown authentication method " + std::to_string(chosen[1]));

    if (with_password) {
        std::vector<std::uint8_t> auth{1};
        append_text(auth, proxy.username);
        append_text(auth, proxy.password);
        if (auto r = co_await write_all(socket, auth); !r) co_return r;
        std::array<std::uint8_t, 2> status{};
        if (auto r = co_await read_exact(socket, status.data(), 2); !r) co_return r;
        if (status[1] != 0) co_return std::unexpected(std::string("password authentication failed"));
    }

    std::vector<std::uint8_t> connect{5, 1, 0, 3};
    append_text(connect, host);
    connect.push_back(static_cast<std::uint8_t>(port >> 8));
    connect.push_back(static_cast<std::uint8_t>(port & 0xFF));
    if (auto r = co_await write_all(socket, connect); !r) co_return r;
    std::array<std::uint8_t, 4> reply{};
    if (auto r = co_await read_exact(socket, reply.data(), 4); !r) co_return r;
    if (reply[0] != 5) co_return std::unexpected(std::string("invalid SOCKS5 reply version"));
    if (reply[1] != 0) co_return std::unexpected(socks_reply_text(reply[1]));
    std::size_t bound = 0;
    switch (reply[3]) {
        case 1: bound = 4; break;
        case 4: bound = 16; break;
        case 3: {
            std::uint8_t length = 0;
            if (auto r = co_await read_exact(socket, &length, 1); !r) co_return r;
            bound = length;
            break;
        }
        default: co_return std::unexpected(std::string("unknown address type in SOCKS5 reply"));
    }
    std::array<std::uint8_t, 258> rest{};
    if (auto r = co_await read_exact(socket, rest.data(), bound + 2); !r) co_return r;
    co_return std::expected<void, std::string>{};
}

}  // namespace

std::string_view proxy_scheme_name(ProxyScheme scheme) { return scheme == ProxyScheme::Socks5 ? "socks5" : "http"; }

std::string ProxyEndpoint::debug_string() const {
    // A proxy URL may carry its own user part.
    auto shown = address;
    if (const auto at = shown.rfind('@'); at != std::string::npos) {
        const auto scheme_end = shown.find("://");
        const auto from = scheme_end != std::string::npos && scheme_end < at ? scheme_end + 3 : 0;
        shown.replace(from, at - from, "***");
    }
    return std::string("ProxyEndpoint { address: \"") + shown + "\", username: \"" + username +
           "\", password: " + (password.empty() ? "\"\"" : "***") +
           ", scheme: " + (scheme == ProxyScheme::Socks5 ? "Socks5" : "Http") + " }";
}

std::string ProxyConnectError::to_string() const {
    return std::visit(Overloaded{
                          [](const Io& e) { return e.message; },
                          [](const WebSocket& e) { return e.message; },
                          [](const Tls& e) { return e.message; },
                          [](const Socks5& e) { return e.message; },
                          [](const InvalidHost&) { return std::string("Invalid host"); },
                          [](const ConnectionFailed& e) { return "Connection failed: " + e.status_line; },
                          [](const AuthRequired& e) {
                              return "Proxy auth required (HTTP " + std::to_string(e.status) + ")";
                          },
                      },
                      kind);
}

std::string ProxyConnectError::debug_string() const {
    return std::visit(Overloaded{
                          [](const Io& e) { return "Io(" + e.message + ")"; },
                          [](const WebSocket& e) { return "WebSocket(" + e.message + ")"; },
                          [](const Tls& e) { return "Tls(" + e.message + ")"; },
                          [](const Socks5& e) { return "Socks5(" + e.message + ")"; },
                          [](const InvalidHost&) { return std::string("InvalidHost"); },
                          [](const ConnectionFailed& e) { return "ConnectionFailed(\"" + e.status_line + "\")"; },
                          [](const AuthRequired& e) { return "AuthRequired(" + std::to_string(e.status) + ")"; },
                      },
                      kind);
}

std::expected<void, ProxyConnectError> judge_connect_reply(std::string_view head) {
    const auto text = printable_text(head);
    const auto line_end = text.find_first_of("\r\n");
    const auto line = std::string(trim(std::string_view(text).substr(0, line_end)));
    // The status is the second blank-separated token of the first line.
    std::string_view rest = line;
    auto next_token = [&rest]() {
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
        auto end = std::ranges::find_if(rest, is_blank) - rest.begin();
        auto token = rest.substr(0, static_cast<std::size_t>(end));
        rest.remove_prefix(static_cast<std::size_t>(end));
        return token;
    };
    next_token();
    const auto token = next_token();
    unsigned status = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), status);
    const bool readable = !token.empty() && ec == std::errc{} && end == token.data() + token.size() && status <= 65535;
    if (readable && status >= 200 && status <= 299) return {};
    if (readable && (status == 401 || status == 403 || status == 407))
        return std::unexpected(ProxyConnectError{ProxyConnectError::AuthRequired{static_cast<std::uint16_t>(status)}});
    return std::unexpected(ProxyConnectError{ProxyConnectError::ConnectionFailed{line}});
}

asio::awaitable<std::expected<tcp::socket, ProxyConnectError>> connect_via_proxy(asio::any_io_executor executor,
                                                                                 std::string host, std::uint16_t port,
                                                                                 ProxyEndpoint proxy) {
    if (host.empty()) co_return std::unexpected(ProxyConnectError{ProxyConnectError::InvalidHost{}});
    const auto address = split_proxy_address(proxy);
    if (!address) {
        co_return std::unexpected(proxy.scheme == ProxyScheme::Socks5 ? socks_error(address.error())
                                                                       : io_error(address.error()));
    }
    auto socket = co_await dial(executor, *address);
    if (address->scheme == ProxyScheme::Socks5) {
        if (!socket) co_return std::unexpected(socks_error(socket.error()));
        if (auto r = co_await socks5_connect(*socket, host, port, proxy); !r)
            co_return std::unexpected(socks_error(r.error()));
        co_return std::move(*socket);
    }
    if (!socket) co_return std::unexpected(io_error(socket.error()));
    if (auto r = co_await http_connect(*socket, host, port, proxy); !r) co_return std::unexpected(r.error());
    co_return std::move(*socket);
}

}  // namespace exchange_core
