// The fake venue seen from a client: a small Beast websocket and HTTP client
// written here, directly and through the fake proxies.
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "deadline.h"
#include "proxy_bytes.h"
#include "support/net/loopback_server.h"
#include "support/net/proxies.h"
#include "support/net/test_certificate.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
namespace ws = quelt_test::ws;
using asio::ip::tcp;
using namespace support_test;
using quelt_test::LoopbackServer;
using quelt_test::WsRecord;
using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

using Wss = websocket::stream<ssl::stream<tcp::socket>>;
using Ws = websocket::stream<tcp::socket>;

std::string text_of(beast::string_view v) { return std::string(v.data(), v.size()); }

enum class Via { Direct, Connect, Socks5, Socks4a };

struct Route {
    Via via = Via::Direct;
    std::uint16_t proxy_port = 0;
    std::string username;
    std::string password;
};

// Routes go to coroutines as named objects: g++ 12 corrupts an aggregate
// temporary (`Route{}`) passed by value to a coroutine from inside another.
const Route direct{};

asio::awaitable<std::expected<std::string, std::string>> exchange(tcp::socket& socket, std::string out,
                                                                  std::size_t reply_size) {
    auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(out), use_tuple);
    if (wec) co_return std::unexpected("write: " + wec.message());
    std::string reply(reply_size, '\0');
    auto [rec, rn] = co_await asio::async_read(socket, asio::buffer(reply), use_tuple);
    if (rec) co_return std::unexpected("read: " + rec.message());
    co_return reply;
}

asio::awaitable<std::expected<void, std::string>> connect_handshake(tcp::socket& socket, std::string target,
                                                                   std::string authorization) {
    const std::string request = connect_request(target, authorization);
    auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(request), use_tuple);
    if (wec) co_return std::unexpected("write: " + wec.message());
    std::string head;
    auto [rec, rn] = co_await asio::async_read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n", use_tuple);
    if (rec) co_return std::unexpected("read: " + rec.message());
    if (!head.starts_with("HTTP/1.1 200")) co_return std::unexpected("proxy: " + head);
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> socks5_handshake(tcp::socket& socket, std::uint16_t port,
                                                                  std::string username, std::string password) {
    const bool offer_password = !username.empty() || !password.empty();
    std::string greeting = offer_password ? socks5_greeting({0x00, 0x02}) : socks5_greeting({0x00});
    auto method = co_await exchange(socket, std::move(greeting), 2);
    if (!method) co_return std::unexpected(method.error());
    if ((*method)[1] == 0x02) {
        auto status = co_await exchange(socket, socks5_password(username, password), 2);
        if (!status || (*status)[1] != 0) co_return std::unexpected(std::string("socks5 authentication"));
    }
    auto reply = co_await exchange(socket, socks5_connect_name("localhost", port), 10);
    if (!reply || (*reply)[1] != 0) co_return std::unexpected(std::string("socks5 connect"));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> socks4a_handshake(tcp::socket& socket, std::uint16_t port,
                                                                   std::string username) {
    std::string request = socks4_connect({0, 0, 0, 1}, port, username, "localhost");
    auto reply = co_await exchange(socket, std::move(request), 8);
    if (!reply || (*reply)[1] != 0x5A) co_return std::unexpected(std::string("socks4a connect"));
    co_return std::expected<void, std::string>{};
}

// TCP to localhost:port, directly or through a tunnel the way the terminal's
// own client asks for one (names resolved by the proxy).
asio::awaitable<std::expected<tcp::socket, std::string>> open_tcp(Route route, std::uint16_t port) {
    tcp::socket socket(co_await asio::this_coro::executor);
    const std::uint16_t first_hop = route.via == Via::Direct ? port : route.proxy_port;
    auto [ec] = co_await socket.async_connect({asio::ip::address_v4::loopback(), first_hop}, use_tuple);
    if (ec) co_return std::unexpected("connect: " + ec.message());
    std::expected<void, std::string> tunnel;
    if (route.via == Via::Connect) {
        tunnel = co_await connect_handshake(socket, "localhost:" + std::to_string(port),
                                            basic(route.username, route.password));
    } else if (route.via == Via::Socks5) {
        tunnel = co_await socks5_handshake(socket, port, route.username, route.password);
    } else if (route.via == Via::Socks4a) {
        tunnel = co_await socks4a_handshake(socket, port, route.username);
    }
    if (!tunnel) co_return std::unexpected(tunnel.error());
    co_return std::move(socket);
}

// A client context that trusts the given authority and checks host names.
struct ClientTls {
    explicit ClientTls(const std::string& ca_pem) {
        boost::system::error_code ec;
        if (!ca_pem.empty()) context.add_certificate_authority(asio::buffer(ca_pem), ec);
        context.set_verify_mode(ssl::verify_peer, ec);
    }
    ssl::context context{ssl::context::tls_client};
};

asio::awaitable<std::expected<Wss, std::string>> open_wss(tcp::socket socket, ssl::context& tls, std::string host,
                                                          std::uint16_t port) {
    Wss stream(std::move(socket), tls);
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    if (ec) SSL_set_tlsext_host_name(stream.next_layer().native_handle(), host.c_str());
    stream.next_layer().set_verify_callback(ssl::host_name_verification(host));
    auto [hec] = co_await stream.next_layer().async_handshake(ssl::stream_base::client, use_tuple);
    if (hec) co_return std::unexpected("tls: " + hec.message());
    auto [wec] = co_await stream.async_handshake(host + ":" + std::to_string(port), "/stream?x=1", use_tuple);
    if (wec) co_return std::unexpected("upgrade: " + wec.message());
    co_return std::move(stream);
}

asio::awaitable<std::expected<Wss, std::string>> open_wss(Route route, ssl::context& tls, std::uint16_t port) {
    auto socket = co_await open_tcp(std::move(route), port);
    if (!socket) co_return std::unexpected(socket.error());
    co_return co_await open_wss(std::move(*socket), tls, "localhost", port);
}

asio::awaitable<std::expected<Ws, std::string>> open_ws(Route route, std::uint16_t port) {
    auto socket = co_await open_tcp(std::move(route), port);
    if (!socket) co_return std::unexpected(socket.error());
    Ws stream(std::move(*socket));
    auto [wec] = co_await stream.async_handshake("localhost:" + std::to_string(port), "/stream?x=1", use_tuple);
    if (wec) co_return std::unexpected("upgrade: " + wec.message());
    co_return std::move(stream);
}

// Reads one message as "text:..." or "binary:...", or how the read ended.
template <class Stream>
asio::awaitable<std::string> read_one(Stream& stream) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await stream.async_read(buffer, use_tuple);
    if (ec == websocket::error::closed) {
        const auto& reason = stream.reason();
        co_return "closed:" + std::to_string(reason.code) + ":" + std::string(reason.reason.data(), reason.reason.size());
    }
    if (ec) co_return "failed";
    co_return (stream.got_text() ? "text:" : "binary:") + beast::buffers_to_string(buffer.data());
}

template <class Stream>
asio::awaitable<std::expected<std::string, std::string>> echo_and_close(Stream stream, std::string text) {
    stream.text(true);
    auto [wec, wn] = co_await stream.async_write(asio::buffer(text), use_tuple);
    if (wec) co_return std::unexpected("write: " + wec.message());
    const std::string echoed = co_await read_one(stream);
    auto [cec] = co_await stream.async_close(websocket::close_code::normal, use_tuple);
    if (cec) co_return std::unexpected("close: " + cec.message());
    co_return echoed;
}

asio::awaitable<std::expected<std::string, std::string>> echo_once(Route route, std::uint16_t port, bool tls,
                                                                   ssl::context& context) {
    if (tls) {
        auto stream = co_await open_wss(std::move(route), context, port);
        if (!stream) co_return std::unexpected(stream.error());
        co_return co_await echo_and_close(std::move(*stream), "hello");
    }
    auto stream = co_await open_ws(std::move(route), port);
    if (!stream) co_return std::unexpected(stream.error());
    co_return co_await echo_and_close(std::move(*stream), "hello");
}

const quelt_test::ProxyCredentials alice{"alice", "s3cret"};

// ---------------------------------------------------------------------------

struct EchoCase {
    std::string_view name;
    bool tls;
    Via via;
    bool proxy_credentials;  // the proxy demands alice's; the client sends them
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

constexpr EchoCase echo_cases[] = {
    {"direct_wss", true, Via::Direct, false},
    {"direct_plain_ws", false, Via::Direct, false},
    {"connect_proxy_open", true, Via::Connect, false},
    {"connect_proxy_with_credentials", true, Via::Connect, true},
    {"socks5_open", true, Via::Socks5, false},
    {"socks5_with_credentials", true, Via::Socks5, true},
    {"socks4a", true, Via::Socks4a, false},
};

class WssEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(WssEcho, EchoesAndRecordsWhatTheClientSent) {
    const auto& c = GetParam();
    auto server = LoopbackServer::start({.tls = c.tls});
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto credentials = c.proxy_credentials ? std::optional(alice) : std::nullopt;

    std::optional<quelt_test::ConnectProxy> connect;
    std::optional<quelt_test::SocksProxy> socks;
    Route route{c.via, 0, credentials ? alice.username : "", credentials ? alice.password : ""};
    if (c.via == Via::Connect) {
        auto proxy = quelt_test::ConnectProxy::start({.credentials = credentials});
        ASSERT_TRUE(proxy.has_value()) << proxy.error();
        connect.emplace(std::move(*proxy));
        route.proxy_port = connect->port();
    } else if (c.via != Via::Direct) {
        auto proxy = quelt_test::SocksProxy::start({.credentials = credentials});
        ASSERT_TRUE(proxy.has_value()) << proxy.error();
        socks.emplace(std::move(*proxy));
        route.proxy_port = socks->port();
    }

    ClientTls tls(server->ca_pem());
    auto echoed = run_with_deadline(echo_once(route, server->port(), c.tls, tls.context));
    ASSERT_TRUE(echoed.has_value()) << echoed.error();
    ASSERT_TRUE(echoed->has_value()) << echoed->error();
    EXPECT_EQ(**echoed, "text:hello");

    ASSERT_TRUE(server->wait_for_ws_records(2));
    const auto records = server->ws_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, WsRecord::Kind::Text);
    EXPECT_EQ(records[0].payload, "hello");
    EXPECT_EQ(records[1].kind, WsRecord::Kind::Close);
    EXPECT_EQ(records[1].close_code, 1000);
    EXPECT_EQ(server->accepted_connections(), 1u);
    ASSERT_EQ(server->ws_upgrade_requests().size(), 1u);
    EXPECT_EQ(server->ws_upgrade_requests()[0].target, "/stream?x=1");

    if (connect) {
        EXPECT_EQ(connect->tunnels_opened(), 1u);
        EXPECT_EQ(connect->requests().at(0).header("Proxy-Authorization"), basic(route.username, route.password));
    }
    if (socks) {
        EXPECT_EQ(socks->tunnels_opened(), 1u);
        const auto request = socks->requests().at(0);
        EXPECT_EQ(request.address_type, quelt_test::SocksRequest::AddressType::Domain);
        EXPECT_EQ(request.host, "localhost");
        EXPECT_EQ(request.port, server->port());
        EXPECT_EQ(request.password_auth, c.proxy_credentials);
        EXPECT_EQ(request.username, route.username);
        EXPECT_TRUE(request.granted);
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, WssEcho, ::testing::ValuesIn(echo_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

enum class CertKind { Localhost, OtherHost, OtherAuthority };

struct TrustCase {
    std::string_view name;
    CertKind cert;
    std::string_view host;  // what the client connects to and checks
    bool trust_authority;
    bool opens;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

constexpr TrustCase trust_cases[] = {
    {"localhost_name", CertKind::Localhost, "localhost", true, true},
    {"loopback_address", CertKind::Localhost, "127.0.0.1", true, true},
    {"certificate_for_another_host", CertKind::OtherHost, "localhost", true, false},
    {"certificate_from_another_authority", CertKind::OtherAuthority, "localhost", true, false},
    {"authority_not_trusted", CertKind::Localhost, "localhost", false, false},
};

class TlsTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TlsTrust, OpensOnlyWithTheRightCertificate) {
    const auto& c = GetParam();
    const auto& authority = quelt_test::shared_test_authority();
    ASSERT_TRUE(authority.has_value()) << authority.error();
    std::expected<quelt_test::CertificatePem, std::string> cert = authority->issue_localhost();
    if (c.cert == CertKind::OtherHost) cert = authority->issue({"other.example"}, {});
    if (c.cert == CertKind::OtherAuthority) {
        auto other = quelt_test::TestAuthority::create();
        ASSERT_TRUE(other.has_value()) << other.error();
        cert = other->issue_localhost();
    }
    ASSERT_TRUE(cert.has_value()) << cert.error();
    auto server = LoopbackServer::start({.certificate = *cert});
    ASSERT_TRUE(server.has_value()) << server.error();

    ClientTls tls(c.trust_authority ? server->ca_pem() : "");
    const auto open = [](std::uint16_t port, ssl::context& context, std::string host) -> asio::awaitable<std::string> {
        auto socket = co_await open_tcp(direct, port);
        if (!socket) co_return socket.error();
        auto stream = co_await open_wss(std::move(*socket), context, host, port);
        co_return stream ? "opened" : stream.error();
    };
    auto got = run_with_deadline(open(server->port(), tls.context, std::string(c.host)));
    ASSERT_TRUE(got.has_value()) << got.error();
    if (c.opens) {
        EXPECT_EQ(*got, "opened");
    } else {
        EXPECT_TRUE(got->starts_with("tls: ")) << *got;
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, TlsTrust, ::testing::ValuesIn(trust_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

class WsScripts : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = LoopbackServer::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        server.emplace(std::move(*started));
    }

    std::optional<LoopbackServer> server;
    ClientTls tls{quelt_test::shared_test_authority() ? quelt_test::shared_test_authority()->ca_pem() : ""};
};

TEST_F(WsScripts, PlaysStepsInOrderAndRecordsPongsMessagesAndClose) {
    server->push_ws_script({ws::SendText{"t1"}, ws::SendBinary{"b1"}, ws::Ping{"p"}, ws::SendText{"go"},
                            ws::WaitMessage{}, ws::Close{4000, "done"}});
    const auto client = [](std::uint16_t port, ssl::context& context) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        auto stream = co_await open_wss(direct, context, port);
        if (!stream) co_return std::vector<std::string>{stream.error()};
        stream->control_callback([&seen](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::ping) seen.push_back("ping:" + text_of(payload));
        });
        for (int i = 0; i < 3; ++i) seen.push_back(co_await read_one(*stream));
        co_await stream->async_write(asio::buffer(std::string_view("c1")), use_tuple);
        seen.push_back(co_await read_one(*stream));
        co_return seen;
    };
    auto seen = run_with_deadline(client(server->port(), tls.context));
    ASSERT_TRUE(seen.has_value()) << seen.error();
    EXPECT_EQ(*seen, (std::vector<std::string>{"text:t1", "binary:b1", "ping:p", "text:go", "closed:4000:done"}));

    ASSERT_TRUE(server->wait_for_ws_records(3));
    const auto records = server->ws_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, WsRecord::Kind::Pong);
    EXPECT_EQ(records[0].payload, "p");
    EXPECT_EQ(records[1].kind, WsRecord::Kind::Text);
    EXPECT_EQ(records[1].payload, "c1");
    EXPECT_EQ(records[2].kind, WsRecord::Kind::Close);
}

TEST_F(WsScripts, GoToConnectionsInTheirOrderThenTheDefault) {
    server->push_ws_script({ws::SendText{"first"}, ws::Drop{}});
    server->push_ws_script({ws::SendText{"second"}, ws::Close{}});
    EXPECT_FALSE(server->wait_for_ws_messages(1, 20ms));

    const auto client = [](std::uint16_t port, ssl::context& context) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        for (int i = 0; i < 2; ++i) {
            auto stream = co_await open_wss(direct, context, port);
            if (!stream) co_return std::vector<std::string>{stream.error()};
            seen.push_back(co_await read_one(*stream));
            seen.push_back(co_await read_one(*stream));
        }
        auto third = co_await open_wss(direct, context, port);
        if (!third) co_return std::vector<std::string>{third.error()};
        auto echoed = co_await echo_and_close(std::move(*third), "third");
        seen.push_back(echoed ? *echoed : echoed.error());
        co_return seen;
    };
    auto seen = run_with_deadline(client(server->port(), tls.context));
    ASSERT_TRUE(seen.has_value()) << seen.error();
    EXPECT_EQ(*seen, (std::vector<std::string>{"text:first", "failed", "text:second", "closed:1000:", "text:third"}));

    EXPECT_TRUE(server->wait_for_ws_connections(3));
    EXPECT_EQ(server->accepted_connections(), 3u);
    ASSERT_TRUE(server->wait_for_ws_messages(1));
    const auto records = server->ws_records();
    const auto third = std::ranges::find(records, WsRecord::Kind::Text, &WsRecord::kind);
    ASSERT_NE(third, records.end());
    EXPECT_EQ(third->connection, 2u);
    EXPECT_EQ(third->payload, "third");
}

struct EndCase {
    std::string_view name;
    quelt_test::WsStep step;
    std::string_view client_sees;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase end_cases[] = {
    {"close_frame", ws::Close{1001, "away"}, "closed:1001:away"},
    {"drop", ws::Drop{}, "failed"},
    {"drop_with_reset", ws::Drop{.reset = true}, "failed"},
    {"drop_mid_frame", ws::DropMidFrame{}, "failed"},
};

class WsConnectionEnd : public WsScripts, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WsConnectionEnd, ReachesTheClientAsScripted) {
    // The end waits for the client's answer, so a reset cannot overtake the
    // frame before it.
    server->push_ws_script({ws::SendText{"before"}, ws::WaitMessage{}, GetParam().step});
    const auto client = [](std::uint16_t port, ssl::context& context) -> asio::awaitable<std::vector<std::string>> {
        auto stream = co_await open_wss(direct, context, port);
        if (!stream) co_return std::vector<std::string>{stream.error()};
        std::vector<std::string> seen;
        seen.push_back(co_await read_one(*stream));
        co_await stream->async_write(asio::buffer(std::string_view("ack")), use_tuple);
        seen.push_back(co_await read_one(*stream));
        co_return seen;
    };
    auto seen = run_with_deadline(client(server->port(), tls.context));
    ASSERT_TRUE(seen.has_value()) << seen.error();
    EXPECT_EQ(*seen, (std::vector<std::string>{"text:before", std::string(GetParam().client_sees)}));
}

INSTANTIATE_TEST_SUITE_P(Loopback, WsConnectionEnd, ::testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsScripts, DestructorEndsConnectionsThatAreStillOpen) {
    server->push_ws_script({ws::Pause{30s}});
    const auto client = [](std::optional<LoopbackServer>& server, ssl::context& context)
        -> asio::awaitable<std::pair<std::string, std::chrono::milliseconds>> {
        auto stream = co_await open_wss(direct, context, server->port());
        if (!stream) co_return std::pair{stream.error(), 0ms};
        const auto started = std::chrono::steady_clock::now();
        server.reset();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        co_return std::pair{co_await read_one(*stream), took};
    };
    auto got = run_with_deadline(client(server, tls.context));
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->first, "failed");
    EXPECT_LT(got->second, 1s);
}

// ---------------------------------------------------------------------------

struct Exchange {
    unsigned status = 0;
    std::string body;
    std::string header;  // X-Test
    std::chrono::milliseconds took{0};
};

asio::awaitable<Exchange> request_over(ssl::stream<tcp::socket>& stream, beast::flat_buffer& buffer,
                                       http::request<http::string_body> req) {
    const auto started = std::chrono::steady_clock::now();
    req.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, req, use_tuple);
    if (wec) co_return Exchange{};
    http::response<http::string_body> res;
    auto [rec, rn] = co_await http::async_read(stream, buffer, res, use_tuple);
    if (rec) co_return Exchange{};
    co_return Exchange{res.result_int(), res.body(), text_of(res["X-Test"]),
                       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)};
}

TEST(HttpsServer, AnswersFromTheQueueThenTheHandlerAndRecordsRequests) {
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    server->push_http_response({201, {{"X-Test", "queued"}}, "created", 0ms});

    ClientTls tls(server->ca_pem());
    const auto client = [](LoopbackServer& server, ssl::context& context) -> asio::awaitable<std::vector<Exchange>> {
        std::vector<Exchange> got;
        auto socket = co_await open_tcp(direct, server.port());
        if (!socket) co_return got;
        ssl::stream<tcp::socket> stream(std::move(*socket), context);
        SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
        stream.set_verify_callback(ssl::host_name_verification("localhost"));
        auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, use_tuple);
        if (hec) co_return got;
        beast::flat_buffer buffer;

        http::request<http::string_body> post{http::verb::post, "/api/v1/order?symbol=BTC", 11};
        post.set(http::field::host, "localhost");
        post.set("X-Key", "k1");
        post.body() = R"({"a":1})";
        got.push_back(co_await request_over(stream, buffer, post));

        http::request<http::string_body> get{http::verb::get, "/time", 11};
        get.set(http::field::host, "localhost");
        got.push_back(co_await request_over(stream, buffer, get));  // nothing scripted

        server.set_http_handler([](const quelt_test::HttpRequest& r) {
            return quelt_test::HttpResponse{200, {{"X-Test", "handler"}}, r.method + " " + r.target, 0ms};
        });
        got.push_back(co_await request_over(stream, buffer, get));

        server.push_http_response({200, {}, "late", 150ms});
        got.push_back(co_await request_over(stream, buffer, get));
        co_return got;
    };
    auto got = run_with_deadline(client(*server, tls.context));
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_EQ(got->size(), 4u);
    EXPECT_EQ((*got)[0].status, 201u);
    EXPECT_EQ((*got)[0].body, "created");
    EXPECT_EQ((*got)[0].header, "queued");
    EXPECT_EQ((*got)[1].status, 404u);
    EXPECT_EQ((*got)[2].status, 200u);
    EXPECT_EQ((*got)[2].body, "GET /time");
    EXPECT_EQ((*got)[2].header, "handler");
    EXPECT_EQ((*got)[3].body, "late");
    EXPECT_GE((*got)[3].took, 150ms);

    EXPECT_EQ(server->accepted_connections(), 1u);
    const auto requests = server->http_requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/order?symbol=BTC");
    EXPECT_EQ(requests[0].header("x-key"), "k1");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[1].method, "GET");
}

}  // namespace
