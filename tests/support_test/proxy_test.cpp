#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "deadline.h"
#include "proxy_bytes.h"
#include "support/net/loopback_server.h"
#include "support/net/proxies.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace support_test;
using std::chrono_literals::operator""ms;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

const quelt_test::ProxyCredentials alice{"alice", "s3cret"};

struct Reading {
    std::string data;
    int reads = 0;
    bool closed = false;  // the proxy ended the connection
};

// Sends `request` and reads until `enough` says so or the proxy closes.
template <class Enough>
asio::awaitable<Reading> talk(std::uint16_t port, std::string request, Enough enough) {
    Reading got;
    tcp::socket socket(co_await asio::this_coro::executor);
    auto [cec] = co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, use_tuple);
    if (cec) co_return got;
    if (!request.empty()) co_await asio::async_write(socket, asio::buffer(request), use_tuple);
    while (!enough(got.data)) {
        char buf[4096];
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(buf), use_tuple);
        if (ec) {
            got.closed = true;
            co_return got;
        }
        got.data.append(buf, n);
        ++got.reads;
    }
    co_return got;
}

auto until_closed() {
    return [](const std::string&) { return false; };
}

struct TunnelUse {
    std::string reply;     // the proxy's handshake reply
    std::string response;  // what the target answered through the tunnel
};

// Opens a tunnel and sends a plain HTTP request through it to the target.
asio::awaitable<TunnelUse> through_tunnel(std::uint16_t proxy_port, std::string handshake, std::size_t reply_size) {
    TunnelUse use;
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::address_v4::loopback(), proxy_port}, use_tuple);
    co_await asio::async_write(socket, asio::buffer(handshake), use_tuple);
    use.reply.assign(reply_size, '\0');
    auto [rec, rn] = co_await asio::async_read(socket, asio::buffer(use.reply), use_tuple);
    if (rec) co_return use;
    const std::string request = "GET /through HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    co_await asio::async_write(socket, asio::buffer(request), use_tuple);
    for (;;) {
        char buf[4096];
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(buf), use_tuple);
        if (ec) break;
        use.response.append(buf, n);
    }
    co_return use;
}

// ---------------------------------------------------------------------------
// One exchange with a proxy, byte for byte. A tunnel case then checks that
// bytes reach the target; a refusal must end the connection after its reply.

enum class Kind { Connect, Socks };

struct ExchangeCase {
    std::string_view name;
    Kind kind;
    bool credentials;      // proxy configured with alice's credentials
    bool refuse = false;
    std::uint8_t socks_reply_code = 0;
    std::string (*request)(std::uint16_t target_port);
    std::string (*reply_start)(std::uint16_t target_port);
    bool tunnel = false;
    std::size_t reply_size = 0;  // tunnel cases: the whole reply
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

const std::string connect_ok = "HTTP/1.1 200 Connection established\r\n\r\n";

std::string localhost(std::uint16_t port) { return "localhost:" + std::to_string(port); }

const ExchangeCase exchange_cases[] = {
    {"connect_open", Kind::Connect, false, false, 0,
     [](std::uint16_t p) { return connect_request(localhost(p)); },
     [](std::uint16_t) { return connect_ok; }, true, connect_ok.size()},
    {"connect_empty_credentials_let_through", Kind::Connect, false, false, 0,
     [](std::uint16_t p) { return connect_request(localhost(p), basic("", "")); },
     [](std::uint16_t) { return connect_ok; }, true, connect_ok.size()},
    {"connect_good_credentials", Kind::Connect, true, false, 0,
     [](std::uint16_t p) { return connect_request(localhost(p), basic("alice", "s3cret")); },
     [](std::uint16_t) { return connect_ok; }, true, connect_ok.size()},
    {"connect_wrong_password", Kind::Connect, true, false, 0,
     [](std::uint16_t p) { return connect_request(localhost(p), basic("alice", "guess")); },
     [](std::uint16_t) { return std::string("HTTP/1.1 407 Proxy Authentication Required\r\n"); }},
    {"connect_missing_authorization", Kind::Connect, true, false, 0,
     [](std::uint16_t p) { return connect_request(localhost(p)); },
     [](std::uint16_t) { return std::string("HTTP/1.1 407 "); }},
    {"connect_not_loopback", Kind::Connect, false, false, 0,
     [](std::uint16_t) { return connect_request("192.0.2.1:443"); },
     [](std::uint16_t) { return std::string("HTTP/1.1 403 "); }},
    {"connect_not_connect", Kind::Connect, false, false, 0,
     [](std::uint16_t) { return std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"); },
     [](std::uint16_t) { return std::string("HTTP/1.1 405 "); }},
    {"connect_refused", Kind::Connect, false, true, 0,
     [](std::uint16_t p) { return connect_request(localhost(p)); },
     [](std::uint16_t) { return std::string(); }},

    {"socks5_ipv4", Kind::Socks, false, false, 0,
     [](std::uint16_t p) { return socks5_greeting({0x00}) + socks5_connect_ipv4({127, 0, 0, 1}, p); },
     [](std::uint16_t) { return bytes({5, 0, 5, 0, 0, 1, 127, 0, 0, 1}); }, true, 12},
    {"socks5_name_resolved_by_proxy", Kind::Socks, false, false, 0,
     [](std::uint16_t p) { return socks5_greeting({0x00}) + socks5_connect_name("localhost", p); },
     [](std::uint16_t) { return bytes({5, 0, 5, 0, 0, 1}); }, true, 12},
    {"socks5_password", Kind::Socks, true, false, 0,
     [](std::uint16_t p) {
         return socks5_greeting({0x00, 0x02}) + socks5_password("alice", "s3cret") + socks5_connect_name("localhost", p);
     },
     [](std::uint16_t) { return bytes({5, 2, 1, 0, 5, 0, 0, 1}); }, true, 14},
    {"socks5_wrong_password", Kind::Socks, true, false, 0,
     [](std::uint16_t) { return socks5_greeting({0x02}) + socks5_password("alice", "guess"); },
     [](std::uint16_t) { return bytes({5, 2, 1, 1}); }},
    {"socks5_no_acceptable_method", Kind::Socks, true, false, 0,
     [](std::uint16_t) { return socks5_greeting({0x00}); },
     [](std::uint16_t) { return bytes({5, 0xFF}); }},
    {"socks5_not_loopback", Kind::Socks, false, false, 0,
     [](std::uint16_t) { return socks5_greeting({0x00}) + socks5_connect_ipv4({192, 0, 2, 1}, 443); },
     [](std::uint16_t) { return bytes({5, 0, 5, 2}); }},
    {"socks5_bind_not_supported", Kind::Socks, false, false, 0,
     [](std::uint16_t p) { return socks5_greeting({0x00}) + socks5_connect_name("localhost", p, 0x02); },
     [](std::uint16_t) { return bytes({5, 0, 5, 7}); }},
    {"socks5_scripted_refusal", Kind::Socks, false, false, 0x05,
     [](std::uint16_t p) { return socks5_greeting({0x00}) + socks5_connect_name("localhost", p); },
     [](std::uint16_t) { return bytes({5, 0, 5, 5}); }},
    {"socks4_ipv4", Kind::Socks, false, false, 0,
     [](std::uint16_t p) { return socks4_connect({127, 0, 0, 1}, p, "anyone"); },
     [](std::uint16_t p) { return bytes({0, 0x5A}) + port_bytes(p) + bytes({127, 0, 0, 1}); }, true, 8},
    {"socks4a_name", Kind::Socks, false, false, 0,
     [](std::uint16_t p) { return socks4_connect({0, 0, 0, 1}, p, "", "localhost"); },
     [](std::uint16_t p) { return bytes({0, 0x5A}) + port_bytes(p) + bytes({0, 0, 0, 1}); }, true, 8},
    {"socks4_wrong_user", Kind::Socks, true, false, 0,
     [](std::uint16_t p) { return socks4_connect({127, 0, 0, 1}, p, "mallory"); },
     [](std::uint16_t) { return bytes({0, 0x5B}); }},
    {"socks_refused", Kind::Socks, false, true, 0,
     [](std::uint16_t) { return socks5_greeting({0x00}); },
     [](std::uint16_t) { return std::string(); }},
};

class ProxyExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ProxyExchange, RepliesAsTheProtocolSays) {
    const auto& c = GetParam();
    auto target = quelt_test::LoopbackServer::start({.tls = false});
    ASSERT_TRUE(target.has_value()) << target.error();
    const std::uint16_t target_port = target->port();

    std::optional<quelt_test::ConnectProxy> connect;
    std::optional<quelt_test::SocksProxy> socks;
    std::uint16_t proxy_port = 0;
    if (c.kind == Kind::Connect) {
        auto p = quelt_test::ConnectProxy::start({.credentials = c.credentials ? std::optional(alice) : std::nullopt,
                                                  .refuse = c.refuse});
        ASSERT_TRUE(p.has_value()) << p.error();
        connect.emplace(std::move(*p));
        proxy_port = connect->port();
    } else {
        auto p = quelt_test::SocksProxy::start({.credentials = c.credentials ? std::optional(alice) : std::nullopt,
                                                .refuse = c.refuse,
                                                .reply_code = c.socks_reply_code});
        ASSERT_TRUE(p.has_value()) << p.error();
        socks.emplace(std::move(*p));
        proxy_port = socks->port();
    }
    const auto tunnels = [&] { return connect ? connect->tunnels_opened() : socks->tunnels_opened(); };
    const std::string expected = c.reply_start(target_port);

    if (c.tunnel) {
        auto use = run_with_deadline(through_tunnel(proxy_port, c.request(target_port), c.reply_size));
        ASSERT_TRUE(use.has_value()) << use.error();
        EXPECT_TRUE(use->reply.starts_with(expected));
        // The fake venue has nothing scripted, so its 404 proves the relay.
        EXPECT_TRUE(use->response.starts_with("HTTP/1.1 404")) << use->response;
        EXPECT_EQ(tunnels(), 1u);
        ASSERT_EQ(target->http_requests().size(), 1u);
        EXPECT_EQ(target->http_requests()[0].target, "/through");
    } else {
        auto got = run_with_deadline(talk(proxy_port, c.request(target_port), until_closed()));
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_TRUE(got->closed);
        EXPECT_TRUE(got->data.starts_with(expected)) << "got " << got->data.size() << " bytes";
        EXPECT_EQ(tunnels(), 0u);
        EXPECT_EQ(target->accepted_connections(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, ProxyExchange, ::testing::ValuesIn(exchange_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The CONNECT reply in the shapes a client must survive.

struct ReplyShapeCase {
    std::string_view name;
    quelt_test::ConnectProxyOptions options;
    std::string exact;           // empty: judged by size
    std::size_t min_size = 0;
    int min_reads = 1;
    bool closes = false;
};

void PrintTo(const ReplyShapeCase& c, std::ostream* os) { *os << c.name; }

const ReplyShapeCase reply_shape_cases[] = {
    {"split_across_reads", {.reply_piece_bytes = 4, .piece_pause = 5ms}, connect_ok, 0, 3, false},
    {"oversized_header", {.reply_padding_bytes = 70000}, "", 70000, 1, false},
    {"scripted_bad_gateway", {.reply = "HTTP/1.1 502 Bad Gateway\r\n\r\n"}, "HTTP/1.1 502 Bad Gateway\r\n\r\n", 0, 1, true},
    {"end_before_blank_line", {.reply = "HTTP/1.1 200 OK\r\nVia: x\r\n"}, "HTTP/1.1 200 OK\r\nVia: x\r\n", 0, 1, true},
};

class ConnectReplyShape : public ::testing::TestWithParam<ReplyShapeCase> {};

TEST_P(ConnectReplyShape, ReachesTheClientAsScripted) {
    const auto& c = GetParam();
    auto target = quelt_test::LoopbackServer::start({.tls = false});
    ASSERT_TRUE(target.has_value()) << target.error();
    auto proxy = quelt_test::ConnectProxy::start(c.options);
    ASSERT_TRUE(proxy.has_value()) << proxy.error();

    // A reply that ends the connection is read to its end, to see the end.
    const bool closes = c.closes;
    auto got = run_with_deadline(talk(proxy->port(), connect_request(localhost(target->port())),
                                      [closes](const std::string& d) {
                                          return !closes && d.find("\r\n\r\n") != std::string::npos;
                                      }));
    ASSERT_TRUE(got.has_value()) << got.error();
    if (!c.exact.empty()) {
        EXPECT_EQ(got->data, c.exact);
    }
    EXPECT_GE(got->data.size(), c.min_size);
    EXPECT_GE(got->reads, c.min_reads);
    EXPECT_EQ(got->closed, c.closes);
    if (c.closes) {
        EXPECT_EQ(proxy->tunnels_opened(), 0u);
    } else {
        // Counted once the last piece is written, which the client may read first.
        EXPECT_TRUE(proxy->wait_for_tunnels(1));
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, ConnectReplyShape, ::testing::ValuesIn(reply_shape_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectProxyRecord, KeepsTheRequestHeadAsSent) {
    auto proxy = quelt_test::ConnectProxy::start({.reply = "HTTP/1.1 502 Bad Gateway\r\n\r\n"});
    ASSERT_TRUE(proxy.has_value()) << proxy.error();
    auto got = run_with_deadline(talk(proxy->port(), connect_request("localhost:9", basic("", "")), until_closed()));
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_TRUE(proxy->wait_for_requests(1));
    const auto request = proxy->requests().at(0);
    EXPECT_EQ(request.method, "CONNECT");
    EXPECT_EQ(request.target, "localhost:9");
    EXPECT_EQ(request.header("host"), "localhost:9");
    EXPECT_EQ(request.header("proxy-authorization"), "Basic Og==");
}

}  // namespace
