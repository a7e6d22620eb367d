#include "exchange_core/proxy_tunnel.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "support/net/loopback_server.h"
#include "support/net/proxies.h"
#include "ws_test_support.h"

namespace {

namespace asio = boost::asio;
using exchange_core::ProxyConnectError;
using exchange_core::ProxyEndpoint;
using exchange_core::ProxyScheme;
using ws_test::loopback_proxy;

// ---------------------------------------------------------------------------
// The CONNECT reply's status line decides; the text shown is the Part's.

struct ReplyCase {
    std::string_view name;
    std::string_view head;
    std::string_view display;  // empty: the tunnel stands
    std::string_view debug;
};

const ReplyCase reply_cases[] = {
    {"ok", "HTTP/1.1 200 Connection established\r\n\r\n", "", ""},
    {"other_2xx", "HTTP/1.0 204 No Content\r\nVia: x\r\n\r\n", "", ""},
    {"auth_407", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", "Proxy auth required (HTTP 407)",
     "AuthRequired(407)"},
    {"auth_401", "HTTP/1.1 401 Unauthorized\r\n\r\n", "Proxy auth required (HTTP 401)", "AuthRequired(401)"},
    {"auth_403", "HTTP/1.1 403 Forbidden\r\n\r\n", "Proxy auth required (HTTP 403)", "AuthRequired(403)"},
    {"bad_gateway", "HTTP/1.1 502 Bad Gateway\r\n\r\n", "Connection failed: HTTP/1.1 502 Bad Gateway",
     "ConnectionFailed(\"HTTP/1.1 502 Bad Gateway\")"},
    {"line_trimmed", "  HTTP/1.1 503 Busy \t\r\n\r\n", "Connection failed: HTTP/1.1 503 Busy",
     "ConnectionFailed(\"HTTP/1.1 503 Busy\")"},
    {"no_number", "SOCKS please\r\n\r\n", "Connection failed: SOCKS please", "ConnectionFailed(\"SOCKS please\")"},
    {"number_too_large", "HTTP/1.1 70000 Huge\r\n\r\n", "Connection failed: HTTP/1.1 70000 Huge",
     "ConnectionFailed(\"HTTP/1.1 70000 Huge\")"},
    {"signed_number", "HTTP/1.1 +200 OK\r\n\r\n", "Connection failed: HTTP/1.1 +200 OK",
     "ConnectionFailed(\"HTTP/1.1 +200 OK\")"},
    {"empty", "\r\n\r\n", "Connection failed: ", "ConnectionFailed(\"\")"},
    {"not_utf8_replaced", "HTTP/1.1 500 \xff\r\n\r\n", "Connection failed: HTTP/1.1 500 \xEF\xBF\xBD",
     "ConnectionFailed(\"HTTP/1.1 500 \xEF\xBF\xBD\")"},
};

class ConnectReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ConnectReply, JudgedByStatusLine) {
    const auto& c = GetParam();
    const auto got = exchange_core::judge_connect_reply(c.head);
    ASSERT_EQ(got.has_value(), c.display.empty());
    if (!got) {
        EXPECT_EQ(got.error().to_string(), c.display);
        EXPECT_EQ(got.error().debug_string(), c.debug);
    }
}

INSTANTIATE_TEST_SUITE_P(Proxy, ConnectReply, ::testing::ValuesIn(reply_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyConnectErrorText, EveryVariantShowsItsPayload) {
    const std::pair<ProxyConnectError, std::pair<std::string, std::string>> cases[] = {
        {{ProxyConnectError::Io{"broken pipe"}}, {"broken pipe", "Io(broken pipe)"}},
        {{ProxyConnectError::WebSocket{"bad upgrade"}}, {"bad upgrade", "WebSocket(bad upgrade)"}},
        {{ProxyConnectError::Tls{"certificate verify failed"}},
         {"certificate verify failed", "Tls(certificate verify failed)"}},
        {{ProxyConnectError::Socks5{"connection refused"}}, {"connection refused", "Socks5(connection refused)"}},
        {{ProxyConnectError::InvalidHost{}}, {"Invalid host", "InvalidHost"}},
    };
    for (const auto& [error, texts] : cases) {
        EXPECT_EQ(error.to_string(), texts.first);
        EXPECT_EQ(error.debug_string(), texts.second);
    }
}

TEST(ProxyEndpointText, DebugFormMasksThePassword) {
    const ProxyEndpoint endpoint{"10.0.0.1:3128", "alice", "hunter2-probe", ProxyScheme::Socks5};
    const auto text = endpoint.debug_string();
    EXPECT_EQ(text.find("hunter2-probe"), std::string::npos) << text;
    EXPECT_NE(text.find("alice"), std::string::npos);
    EXPECT_NE(text.find("***"), std::string::npos);
    const ProxyEndpoint url_form{"http://carol:url-secret@10.0.0.1:3128", "", "", ProxyScheme::Http};
    EXPECT_EQ(url_form.debug_string().find("url-secret"), std::string::npos) << url_form.debug_string();
    EXPECT_NE(url_form.debug_string().find("http://***@10.0.0.1:3128"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Real tunnels on loopback: a plain HTTP server behind the proxy answers a
// request sent through the returned socket.

using Tunnel = std::expected<asio::ip::tcp::socket, ProxyConnectError>;

// Opens the tunnel to the server and, when it stands, asks the server for
// "/through" and returns its status line.
asio::awaitable<std::expected<std::string, ProxyConnectError>> request_through(std::uint16_t target_port,
                                                                               ProxyEndpoint proxy,
                                                                               std::string host = "127.0.0.1") {
    constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
    const auto executor = co_await asio::this_coro::executor;
    auto socket = co_await exchange_core::connect_via_proxy(executor, host, target_port, std::move(proxy));
    if (!socket) co_return std::unexpected(socket.error());
    const std::string request = "GET /through HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    co_await asio::async_write(*socket, asio::buffer(request), use_tuple);
    std::string response;
    for (;;) {
        char buf[1024];
        auto [ec, n] = co_await socket->async_read_some(asio::buffer(buf), use_tuple);
        if (ec) break;
        response.append(buf, n);
    }
    co_return response.substr(0, response.find("\r\n"));
}

class ProxyTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        auto server = quelt_test::LoopbackServer::start({.tls = false});
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        server_->set_http_handler([](const quelt_test::HttpRequest&) {
            quelt_test::HttpResponse response;
            response.status = 200;
            response.body = "through";
            return response;
        });
    }

    std::expected<std::string, ProxyConnectError> through(ProxyEndpoint proxy, std::string host = "127.0.0.1") {
        auto got = runner_.run(request_through(server_->port(), std::move(proxy), std::move(host)));
        if (!got) return std::unexpected(ProxyConnectError{ProxyConnectError::Io{"deadline"}});
        return *got;
    }

    ws_test::Runner runner_;
    std::optional<quelt_test::LoopbackServer> server_;
};

struct ConnectProxyCase {
    std::string_view name;
    quelt_test::ConnectProxyOptions options;  // credentials come from `requires_alice`
    bool requires_alice;
    std::string username, password;
    std::string_view error;  // empty: the request goes through
};

// Built on use: a static table of options trips a g++ 12 warning.
std::vector<ConnectProxyCase> connect_proxy_cases() {
    return {
    {"open_proxy", {}, false, "", "", ""},
    {"credentials_accepted", {}, true, "alice", "s3cret", ""},
    {"wrong_password", {}, true, "alice", "nope", "Proxy auth required (HTTP 407)"},
    {"reply_in_one_byte_pieces", {.reply_piece_bytes = 1, .piece_pause = std::chrono::milliseconds(1)}, false, "", "",
     ""},
    {"blank_line_split_across_reads", {.reply_piece_bytes = 18}, false, "", "", ""},
    {"large_but_bounded_head", {.reply_padding_bytes = 8000}, false, "", "", ""},
    {"oversized_head_refused", {.reply_padding_bytes = 40000}, false, "", "", "proxy reply head exceeds 16384 bytes"},
    {"bad_gateway", {.reply = "HTTP/1.1 502 Bad Gateway\r\n\r\n"}, false, "", "",
     "Connection failed: HTTP/1.1 502 Bad Gateway"},
    {"end_before_blank_line", {.reply = "HTTP/1.1 200 OK\r\n"}, false, "", "",
     "proxy closed the connection before the end of its reply"},
    {"closed_at_accept", {.refuse = true}, false, "", "", "*"},
    };
}

class ConnectProxyTunnel : public ProxyTunnel, public ::testing::WithParamInterface<ConnectProxyCase> {};

TEST_P(ConnectProxyTunnel, OpensOrFailsWithThePartsText) {
    const auto& c = GetParam();
    auto options = c.options;
    if (c.requires_alice) options.credentials = quelt_test::ProxyCredentials{"alice", "s3cret"};
    auto proxy = quelt_test::ConnectProxy::start(options);
    ASSERT_TRUE(proxy) << proxy.error();
    const auto got = through(loopback_proxy(proxy->port(), ProxyScheme::Http, c.username, c.password));
    if (c.error.empty()) {
        ASSERT_TRUE(got) << got.error().debug_string();
        EXPECT_EQ(*got, "HTTP/1.1 200 OK");
        return;
    }
    ASSERT_FALSE(got) << *got;
    if (c.error != "*") {
        EXPECT_EQ(got.error().to_string(), c.error);
    } else {
        EXPECT_TRUE(std::holds_alternative<ProxyConnectError::Io>(got.error().kind)) << got.error().debug_string();
    }
}

INSTANTIATE_TEST_SUITE_P(Proxy, ConnectProxyTunnel, ::testing::ValuesIn(connect_proxy_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyTunnel, ConnectRequestCarriesTargetAndAuthorisationAlways) {
    auto proxy = quelt_test::ConnectProxy::start();
    ASSERT_TRUE(proxy) << proxy.error();
    ASSERT_TRUE(through(loopback_proxy(proxy->port(), ProxyScheme::Http)));
    ASSERT_TRUE(through(loopback_proxy(proxy->port(), ProxyScheme::Http, "alice", "s3cret")));
    const auto requests = proxy->requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto target = "127.0.0.1:" + std::to_string(server_->port());
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "CONNECT");
        EXPECT_EQ(request.target, target);
        EXPECT_EQ(request.header("Host").value_or(""), target);
    }
    // Empty credentials still send the encoding of a lone colon.
    EXPECT_EQ(requests[0].header("Proxy-Authorization").value_or(""), "Basic Og==");
    EXPECT_EQ(requests[1].header("Proxy-Authorization").value_or(""), "Basic YWxpY2U6czNjcmV0");
}

TEST_F(ProxyTunnel, ProxyUrlAddressChoosesItsScheme) {
    auto socks = quelt_test::SocksProxy::start();
    ASSERT_TRUE(socks) << socks.error();
    // The endpoint says Http, the URL says SOCKS5: the URL wins.
    ProxyEndpoint endpoint{"socks5://127.0.0.1:" + std::to_string(socks->port()), "", "", ProxyScheme::Http};
    ASSERT_TRUE(through(endpoint));
    EXPECT_EQ(socks->tunnels_opened(), 1u);
}

TEST_F(ProxyTunnel, BadAddressesFailBeforeDialling) {
    EXPECT_EQ(through(loopback_proxy(1, ProxyScheme::Http), "").error().to_string(), "Invalid host");
    EXPECT_EQ(through({"127.0.0.1", "", "", ProxyScheme::Http}).error().debug_string(), "Io(invalid socket address)");
    EXPECT_EQ(through({"127.0.0.1:99999", "", "", ProxyScheme::Socks5}).error().debug_string(),
              "Socks5(invalid socket address)");
    EXPECT_EQ(through({"ftp://127.0.0.1:21", "", "", ProxyScheme::Http}).error().to_string(),
              "unsupported proxy scheme 'ftp'");
}

struct SocksCase {
    std::string_view name;
    std::uint8_t reply_code;  // the proxy's answer to the connect request; 0 grants
    std::size_t reply_piece_bytes;
    bool requires_bob;
    std::string username, password;
    std::string_view error;  // empty: the request goes through
    bool offers_password;
};

std::vector<SocksCase> socks_cases() {
    return {
    {"no_credentials_no_auth", 0, 0, false, "", "", "", false},
    {"password_only_offers_auth", 0, 0, false, "", "pw", "", true},
    {"credentials_accepted", 0, 0, true, "bob", "pw", "", true},
    {"wrong_password", 0, 0, true, "bob", "bad", "password authentication failed", true},
    {"auth_needed_but_none_offered", 0, 0, true, "", "", "no acceptable authentication methods", false},
    {"reply_code_refused", 5, 0, false, "", "", "connection refused", false},
    {"reply_in_pieces", 0, 1, false, "", "", "", false},
    };
}

class SocksTunnel : public ProxyTunnel, public ::testing::WithParamInterface<SocksCase> {};

TEST_P(SocksTunnel, NegotiatesWithTheTargetAsName) {
    const auto& c = GetParam();
    quelt_test::SocksProxyOptions options;
    options.reply_code = c.reply_code;
    options.reply_piece_bytes = c.reply_piece_bytes;
    options.piece_pause = std::chrono::milliseconds(1);
    if (c.requires_bob) options.credentials = quelt_test::ProxyCredentials{"bob", "pw"};
    auto proxy = quelt_test::SocksProxy::start(options);
    ASSERT_TRUE(proxy) << proxy.error();
    const auto got = through(loopback_proxy(proxy->port(), ProxyScheme::Socks5, c.username, c.password), "localhost");
    if (c.error.empty()) {
        ASSERT_TRUE(got) << got.error().debug_string();
        EXPECT_EQ(*got, "HTTP/1.1 200 OK");
    } else {
        ASSERT_FALSE(got);
        EXPECT_TRUE(std::holds_alternative<ProxyConnectError::Socks5>(got.error().kind));
        EXPECT_EQ(got.error().to_string(), c.error);
    }
    ASSERT_TRUE(proxy->wait_for_requests(1));
    const auto request = proxy->requests().at(0);
    EXPECT_EQ(request.version, 5);
    EXPECT_EQ(request.password_auth, c.offers_password && c.error != "no acceptable authentication methods");
    if (request.password_auth) {
        EXPECT_EQ(request.username, c.username);
    }
    if (request.address_type != quelt_test::SocksRequest::AddressType::None) {
        EXPECT_EQ(request.address_type, quelt_test::SocksRequest::AddressType::Domain);
        EXPECT_EQ(request.host, "localhost");
        EXPECT_EQ(request.port, server_->port());
    }
}

INSTANTIATE_TEST_SUITE_P(Proxy, SocksTunnel, ::testing::ValuesIn(socks_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyTunnel, UnreachableProxyIsTheKindsError) {
    // A port nothing listens on: bind one and let it go.
    std::uint16_t closed_port = 0;
    {
        auto probe = quelt_test::ConnectProxy::start();
        ASSERT_TRUE(probe);
        closed_port = probe->port();
    }
    const auto http = through(loopback_proxy(closed_port, ProxyScheme::Http));
    ASSERT_FALSE(http);
    EXPECT_TRUE(std::holds_alternative<ProxyConnectError::Io>(http.error().kind)) << http.error().debug_string();
    const auto socks = through(loopback_proxy(closed_port, ProxyScheme::Socks5));
    ASSERT_FALSE(socks);
    EXPECT_TRUE(std::holds_alternative<ProxyConnectError::Socks5>(socks.error().kind)) << socks.error().debug_string();
}

}  // namespace
