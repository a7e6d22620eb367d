#include "exchange_core/ws/connection.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/util/log.h"
#include "support/net/loopback_server.h"
#include "support/net/proxies.h"
#include "support/net/test_certificate.h"
#include "ws_test_support.h"

namespace {

namespace asio = boost::asio;
namespace qws = quelt_test::ws;
using exchange_core::ProxyConnectError;
using exchange_core::ProxyEndpoint;
using exchange_core::ProxyScheme;
using exchange_core::ws::WsBinary;
using exchange_core::ws::WsClientConfig;
using exchange_core::ws::WsClientError;
using exchange_core::ws::WsCommandNotSent;
using exchange_core::ws::WsConnection;
using exchange_core::ws::WsItem;
using exchange_core::ws::WsOutgoing;
using exchange_core::ws::WsText;
using ws_test::CountingProvider;
using ws_test::loopback_proxy;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------

struct UrlCase {
    std::string_view name, text;
    bool tls;
    std::string_view host;
    std::uint16_t port;
    std::string_view target;
    bool ok = true;
};

const UrlCase url_cases[] = {
    {"wss_default_port", "wss://stream.example.com/ws", true, "stream.example.com", 443, "/ws"},
    {"ws_default_port", "ws://example.com", false, "example.com", 80, "/"},
    {"explicit_port_and_query", "wss://127.0.0.1:9443/stream?streams=a@b", true, "127.0.0.1", 9443,
     "/stream?streams=a@b"},
    {"ipv6_host", "ws://[::1]:8080/x", false, "::1", 8080, "/x"},
    {"no_host_parses", "wss:///ws", true, "", 443, "/ws"},
    {"http_scheme_refused", "https://example.com/", true, "", 0, "", false},
    {"not_a_url", "stream example", true, "", 0, "", false},
    {"port_out_of_range", "wss://example.com:70000/", true, "", 0, "", false},
};

class WsUrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WsUrlParse, MatchesTable) {
    const auto& c = GetParam();
    const auto got = exchange_core::ws::parse_ws_url(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error());
    if (!got) return;
    EXPECT_EQ(got->tls, c.tls);
    EXPECT_EQ(got->host, c.host);
    EXPECT_EQ(got->port, c.port);
    EXPECT_EQ(got->target, c.target);
}

INSTANTIATE_TEST_SUITE_P(Ws, WsUrlParse, ::testing::ValuesIn(url_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WsClientErrorText, DisplayAndDebugForms) {
    const std::pair<WsClientError, std::pair<std::string, std::string>> cases[] = {
        {{WsClientError::Transport{"Connection reset by peer"}},
         {"WebSocket transport error: Connection reset by peer", "Transport(Connection reset by peer)"}},
        {{WsClientError::Deserialization{"expected value at line 1 column 1", "pong "}},
         {"JSON deserialization error: expected value at line 1 column 1. Raw text: pong ",
          "Deserialization { error: expected value at line 1 column 1, raw_text: \"pong \" }"}},
        {{WsClientError::ProtobufDecode{"truncated message"}},
         {"Protobuf decode error: truncated message", "ProtobufDecode(truncated message)"}},
        {{WsClientError::ConnectionClosed{}}, {"WebSocket connection was closed", "ConnectionClosed"}},
        {{WsClientError::ProxyError{{ProxyConnectError::AuthRequired{407}}}},
         {"Proxy auth required (HTTP 407)", "ProxyError(AuthRequired(407))"}},
    };
    for (const auto& [error, texts] : cases) {
        EXPECT_EQ(error.to_string(), texts.first);
        EXPECT_EQ(error.debug_string(), texts.second);
    }
    EXPECT_TRUE(WsClientError{WsClientError::Transport{}}.is_fatal());
    EXPECT_TRUE(WsClientError{WsClientError::ConnectionClosed{}}.is_fatal());
    EXPECT_FALSE(WsClientError{WsClientError::Deserialization{}}.is_fatal());
    EXPECT_FALSE(WsClientError{WsClientError::ProxyError{{ProxyConnectError::InvalidHost{}}}}.is_fatal());
}

// ---------------------------------------------------------------------------
// Connections against the loopback venue.

using ws_test::collect;
using ws_test::Collected;
using ws_test::connect;

class WsClient : public ::testing::Test {
protected:
    void start_server(quelt_test::LoopbackServerOptions options = {}) {
        auto server = quelt_test::LoopbackServer::start(std::move(options));
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
    }

    WsClientConfig config(std::string host = "127.0.0.1", bool tls = true) {
        WsClientConfig c;
        auto url = exchange_core::ws::parse_ws_url((tls ? "wss://" : "ws://") + host + ":" +
                                                   std::to_string(server_->port()) + "/ws?streams=btcusdt@trade");
        EXPECT_TRUE(url);
        c.url = *url;
        c.trusted_ca_pem = server_->ca_pem();
        return c;
    }

    std::expected<std::shared_ptr<WsConnection>, WsClientError> open(WsClientConfig c) {
        auto got = runner_.run(connect(std::move(c)));
        if (!got) return std::unexpected(WsClientError{WsClientError::Transport{"deadline"}});
        return *got;
    }

    std::shared_ptr<WsConnection> open_ok(WsClientConfig c) {
        auto got = open(std::move(c));
        EXPECT_TRUE(got) << got.error().debug_string();
        return got ? *got : nullptr;
    }

    Collected read(const std::shared_ptr<WsConnection>& connection, std::size_t count = SIZE_MAX) {
        return runner_.run(collect(connection, count)).value_or(Collected{});
    }

    // Before the connections, so that they are dropped while it still runs.
    ws_test::Runner runner_;
    std::optional<quelt_test::LoopbackServer> server_;
};

TEST_F(WsClient, DeliversFramesInOrderWithCloseLast) {
    start_server();
    server_->push_ws_script({qws::SendText{R"({"e":"trade","p":"1.5"})"}, qws::SendBinary{"\x01\x02"},
                             qws::SendText{"pong"}, qws::SendText{" pong"},
                             qws::Close{1000, "bye"}});
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    const auto got = read(connection);
    EXPECT_TRUE(got.ended);
    // A bare "pong" is a venue's answer, not a message; anything else is.
    EXPECT_EQ(got.items, (std::vector<std::string>{"text:{\"e\":\"trade\",\"p\":\"1.5\"}", "binary:\x01\x02",
                                                   "text: pong", "error:ConnectionClosed"}));
    // The upgrade went to the URL's target.
    ASSERT_EQ(server_->ws_upgrade_requests().size(), 1u);
    EXPECT_EQ(server_->ws_upgrade_requests()[0].target, "/ws?streams=btcusdt@trade");
    // Ended for good, and sending is refused at once.
    EXPECT_TRUE(read(connection).ended);
    const auto sent = connection->send(WsOutgoing::text("late"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().debug_string(), "ConnectionClosed");
}

TEST_F(WsClient, PingIsAnsweredWithItsPayload) {
    start_server();
    // After its script the server reads on, and records the pong then.
    server_->push_ws_script({qws::Ping{"hb-1"}, qws::SendText{"after"}});
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    EXPECT_EQ(read(connection, 1).items, std::vector<std::string>{"text:after"});
    ASSERT_TRUE(server_->wait_for_ws_records(1));
    const auto record = server_->ws_records().at(0);
    EXPECT_EQ(record.kind, quelt_test::WsRecord::Kind::Pong);
    EXPECT_EQ(record.payload, "hb-1");
}

TEST_F(WsClient, SendsCommandsAndExtraHeaders) {
    start_server();
    auto c = config();
    c.extra_headers = {{"X-Venue-Key", "abc"}, {"X-Second", "two"}};
    auto connection = open_ok(std::move(c));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(WsOutgoing::text(R"({"method":"SUBSCRIBE","params":["a"],"id":1})")));
    ASSERT_TRUE(connection->send(WsOutgoing::binary(std::string("\x00\x01", 2))));
    // The default script echoes.
    EXPECT_EQ(read(connection, 2).items,
              (std::vector<std::string>{"text:{\"method\":\"SUBSCRIBE\",\"params\":[\"a\"],\"id\":1}",
                                        std::string("binary:\x00\x01", 9)}));
    const auto upgrade = server_->ws_upgrade_requests().at(0);
    EXPECT_EQ(upgrade.header("X-Venue-Key").value_or(""), "abc");
    EXPECT_EQ(upgrade.header("X-Second").value_or(""), "two");
}

TEST_F(WsClient, TextFilterDropsFrames) {
    start_server();
    server_->push_ws_script({qws::SendText{"heartbeat"}, qws::SendText{"data"}, qws::Close{}});
    auto c = config();
    c.text_filter = [](std::string_view text) { return text == "heartbeat"; };
    auto connection = open_ok(std::move(c));
    ASSERT_TRUE(connection);
    EXPECT_EQ(read(connection).items, (std::vector<std::string>{"text:data", "error:ConnectionClosed"}));
}

struct VanishCase {
    std::string_view name;
    quelt_test::WsStep step;
};

const VanishCase vanish_cases[] = {
    {"mid_frame", qws::DropMidFrame{}},
    {"without_close", qws::Drop{}},
    {"reset", qws::Drop{.reset = true}},
};

class WsPeerVanishes : public WsClient, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(WsPeerVanishes, TransportErrorIsLastItem) {
    start_server();
    // The pause lets "first" arrive before a reset could discard it.
    server_->push_ws_script({qws::SendText{"first"}, qws::Pause{100ms}, GetParam().step});
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    const auto got = read(connection);
    EXPECT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[0], "text:first");
    EXPECT_TRUE(got.items[1].starts_with("error:Transport(")) << got.items[1];
}

INSTANTIATE_TEST_SUITE_P(Ws, WsPeerVanishes, ::testing::ValuesIn(vanish_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Through proxies: plain and TLS targets, with and without credentials.

struct ProxiedCase {
    std::string_view name;
    ProxyScheme scheme;
    bool credentials_required;
    std::string username, password;
    bool tls;
};

const ProxiedCase proxied_cases[] = {
    {"connect_open_wss", ProxyScheme::Http, false, "", "", true},
    {"connect_credentials_wss", ProxyScheme::Http, true, "alice", "s3cret", true},
    {"connect_plain_ws_stays_plain", ProxyScheme::Http, false, "", "", false},
    {"socks5_open_wss", ProxyScheme::Socks5, false, "", "", true},
    {"socks5_credentials_wss", ProxyScheme::Socks5, true, "alice", "s3cret", true},
    {"socks5_plain_ws", ProxyScheme::Socks5, false, "", "", false},
};

// Either proxy kind, started with or without required credentials.
struct AnyProxy {
    std::optional<quelt_test::ConnectProxy> connect;
    std::optional<quelt_test::SocksProxy> socks;

    static AnyProxy start(ProxyScheme scheme, std::optional<quelt_test::ProxyCredentials> credentials) {
        AnyProxy p;
        if (scheme == ProxyScheme::Http) {
            auto started = quelt_test::ConnectProxy::start({.credentials = credentials});
            EXPECT_TRUE(started);
            if (started) p.connect.emplace(std::move(*started));
        } else {
            auto started = quelt_test::SocksProxy::start({.credentials = credentials});
            EXPECT_TRUE(started);
            if (started) p.socks.emplace(std::move(*started));
        }
        return p;
    }
    std::uint16_t port() const { return connect ? connect->port() : socks ? socks->port() : 0; }
    std::size_t tunnels() const { return connect ? connect->tunnels_opened() : socks ? socks->tunnels_opened() : 0; }
};

class WsProxied : public WsClient, public ::testing::WithParamInterface<ProxiedCase> {};

TEST_P(WsProxied, EchoesThroughTheTunnel) {
    const auto& c = GetParam();
    start_server({.tls = c.tls});
    auto credentials = c.credentials_required ? std::optional(quelt_test::ProxyCredentials{c.username, c.password})
                                              : std::nullopt;
    auto proxy = AnyProxy::start(c.scheme, credentials);
    auto provider = std::make_shared<CountingProvider>(loopback_proxy(proxy.port(), c.scheme, c.username, c.password));
    auto cfg = config("localhost", c.tls);
    cfg.proxy_provider = provider;
    auto connection = open_ok(std::move(cfg));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(WsOutgoing::text("hello")));
    EXPECT_EQ(read(connection, 1).items, std::vector<std::string>{"text:hello"});
    EXPECT_EQ(proxy.tunnels(), 1u);
    EXPECT_EQ(provider->asked.load(), 1);
    EXPECT_EQ(provider->marked.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ws, WsProxied, ::testing::ValuesIn(proxied_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsClient, WrongProxyCredentialsAreProxyErrorsAndNotMarked) {
    start_server();
    const quelt_test::ProxyCredentials required{"alice", "s3cret"};
    for (const auto scheme : {ProxyScheme::Http, ProxyScheme::Socks5}) {
        auto proxy = AnyProxy::start(scheme, required);
        auto provider = std::make_shared<CountingProvider>(loopback_proxy(proxy.port(), scheme, "alice", "wrong"));
        auto cfg = config("localhost");
        cfg.proxy_provider = provider;
        const auto got = open(std::move(cfg));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().to_string(), scheme == ProxyScheme::Http ? "Proxy auth required (HTTP 407)"
                                                                       : "password authentication failed");
        EXPECT_TRUE(std::holds_alternative<WsClientError::ProxyError>(got.error().kind));
        EXPECT_EQ(provider->marked.load(), 0);
    }
    EXPECT_EQ(server_->ws_connections(), 0u);
}

TEST_F(WsClient, UrlWithoutHostIsInvalidHostOverProxy) {
    start_server();
    auto proxy = quelt_test::ConnectProxy::start();
    ASSERT_TRUE(proxy);
    auto cfg = config();
    cfg.url.host.clear();
    cfg.proxy_provider = std::make_shared<CountingProvider>(loopback_proxy(proxy->port(), ProxyScheme::Http));
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().debug_string(), "ProxyError(InvalidHost)");
}

// ---------------------------------------------------------------------------
// Certificate and host-name checks, directly and over a tunnel.

class WsTls : public WsClient {
protected:
    // A server whose certificate, issued by the trusted test authority,
    // names another host.
    void start_server_for_other_name() {
        const auto& authority = quelt_test::shared_test_authority();
        ASSERT_TRUE(authority) << authority.error();
        auto other = authority->issue({"venue.example"}, {});
        ASSERT_TRUE(other) << other.error();
        start_server({.tls = true, .certificate = *other});
    }
};

TEST_F(WsTls, CertificateForAnotherNameFailsDirectAndMarksOnce) {
    start_server_for_other_name();
    auto provider = std::make_shared<CountingProvider>();
    auto cfg = config("localhost");
    cfg.proxy_provider = provider;
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_TRUE(std::holds_alternative<WsClientError::Transport>(got.error().kind)) << got.error().debug_string();
    EXPECT_EQ(provider->marked.load(), 1);
    EXPECT_EQ(server_->ws_connections(), 0u);
}

TEST_F(WsTls, UntrustedAuthorityFails) {
    start_server();
    auto cfg = config();
    const auto stranger = quelt_test::TestAuthority::create();
    ASSERT_TRUE(stranger);
    cfg.trusted_ca_pem = stranger->ca_pem();
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_TRUE(std::holds_alternative<WsClientError::Transport>(got.error().kind));
}

TEST_F(WsTls, CertificateForAnotherNameFailsOverTunnelAsTlsProxyError) {
    start_server_for_other_name();
    for (const auto scheme : {ProxyScheme::Http, ProxyScheme::Socks5}) {
        auto proxy = AnyProxy::start(scheme, std::nullopt);
        auto provider = std::make_shared<CountingProvider>(loopback_proxy(proxy.port(), scheme));
        auto cfg = config("localhost");
        cfg.proxy_provider = provider;
        const auto got = open(std::move(cfg));
        ASSERT_FALSE(got);
        ASSERT_TRUE(std::holds_alternative<WsClientError::ProxyError>(got.error().kind));
        const auto& source = std::get<WsClientError::ProxyError>(got.error().kind).source;
        EXPECT_TRUE(std::holds_alternative<ProxyConnectError::Tls>(source.kind)) << source.debug_string();
        EXPECT_EQ(provider->marked.load(), 0);
    }
}

// ---------------------------------------------------------------------------

TEST_F(WsClient, DirectConnectRefusedMarksOnce) {
    start_server();
    auto cfg = config();
    server_.reset();  // nothing listens on that port any more
    auto provider = std::make_shared<CountingProvider>();
    cfg.proxy_provider = provider;
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().to_string().starts_with("WebSocket transport error: ")) << got.error().to_string();
    EXPECT_EQ(provider->marked.load(), 1);
}

struct HeaderCase {
    std::string_view name;
    std::string header_name, value;
};

const HeaderCase bad_header_cases[] = {
    {"line_feed_in_value", "X-Key", "a\nb"},
    {"nul_in_value", "X-Key", std::string("a\0b", 3)},
    {"delete_in_value", "X-Key", "a\x7f"},
    {"space_in_name", "X Key", "v"},
    {"empty_name", "", "v"},
};

class WsBadHeader : public WsClient, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WsBadHeader, FailsBeforeDialling) {
    start_server();
    auto provider = std::make_shared<CountingProvider>();
    auto cfg = config();
    cfg.extra_headers = {{GetParam().header_name, GetParam().value}};
    cfg.proxy_provider = provider;
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_TRUE(std::holds_alternative<WsClientError::Transport>(got.error().kind));
    EXPECT_EQ(provider->marked.load(), 0);
    EXPECT_EQ(server_->accepted_connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ws, WsBadHeader, ::testing::ValuesIn(bad_header_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsClient, TabInHeaderValueIsAllowed) {
    start_server();
    auto cfg = config();
    cfg.extra_headers = {{"X-Key", "a\tb"}};
    EXPECT_TRUE(open_ok(std::move(cfg)));
}

// ---------------------------------------------------------------------------
// Latency probe and keep-alive.

TEST_F(WsClient, LatencyProbePingsAtOnceAndRecordsRoundTrip) {
    start_server();
    auto cell = std::make_shared<std::atomic<std::uint64_t>>(UINT64_MAX);
    auto cfg = config();
    cfg.latency_probe = exchange_core::ws::LatencyProbe{cell, 100ms};
    auto connection = open_ok(std::move(cfg));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(server_->wait_for_ws_records(2));
    const auto records = server_->ws_records();
    const auto pings = std::ranges::count_if(records, [](const auto& r) {
        return r.kind == quelt_test::WsRecord::Kind::Ping && r.payload.size() == 8;
    });
    EXPECT_GE(pings, 1);
    ASSERT_TRUE(ws_test::eventually([&] { return cell->load() != UINT64_MAX; }));
    // A loopback round trip, in microseconds: well under the deadline.
    EXPECT_LT(cell->load(), 10'000'000u);
}

struct PongCase {
    std::string_view name;
    std::int64_t sent_offset_us;  // the payload's time relative to now
    std::size_t payload_size;
    bool stores;
    std::uint64_t at_least, below;
};

const PongCase pong_cases[] = {
    {"round_trip_stored", -5000, 8, true, 5000, 5'000'000},
    {"future_time_stores_zero", 60'000'000, 8, true, 0, 1},
    {"short_payload_ignored", -5000, 7, false, 0, 0},
    {"long_payload_ignored", -5000, 9, false, 0, 0},
};

class ProbePong : public ::testing::TestWithParam<PongCase> {};

TEST_P(ProbePong, UpdatesCellOnlyForEightBytes) {
    const auto& c = GetParam();
    auto cell = std::make_shared<std::atomic<std::uint64_t>>(777);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto sent = static_cast<std::uint64_t>(now + c.sent_offset_us);
    std::string payload(8, '\0');
    for (int i = 7; i >= 0; --i, sent >>= 8) payload[static_cast<std::size_t>(i)] = static_cast<char>(sent & 0xFF);
    payload.resize(c.payload_size, '\0');
    exchange_core::ws::record_probe_pong(cell, payload);
    if (!c.stores) {
        EXPECT_EQ(cell->load(), 777u);
        return;
    }
    EXPECT_GE(cell->load(), c.at_least);
    EXPECT_LT(cell->load(), c.below);
}

INSTANTIATE_TEST_SUITE_P(Ws, ProbePong, ::testing::ValuesIn(pong_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsClient, CancelledWaitKeepsTheStream) {
    start_server();
    server_->push_ws_script({qws::Pause{300ms}, qws::SendText{"late"}});
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    auto wait_briefly = [](std::shared_ptr<WsConnection> c) -> asio::awaitable<bool> {
        using namespace asio::experimental::awaitable_operators;
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer timer(executor, 50ms);
        auto either = c->next() || timer.async_wait(asio::use_awaitable);
        auto first = co_await std::move(either);
        co_return first.index() == 1;  // the timer won
    };
    EXPECT_EQ(runner_.run(wait_briefly(connection)), std::optional(true));
    EXPECT_EQ(read(connection, 1).items, std::vector<std::string>{"text:late"});
}

TEST_F(WsClient, KeepAliveSendsFactoryMessageEachPeriod) {
    start_server();
    std::atomic<int> made{0};
    auto cfg = config();
    cfg.keep_alive = exchange_core::ws::KeepAlive{[&made] {
                                                      ++made;
                                                      return WsOutgoing::text("ping");
                                                  },
                                                  50ms};
    auto connection = open_ok(std::move(cfg));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(server_->wait_for_ws_messages(3));
    for (const auto& record : server_->ws_records())
        if (record.kind == quelt_test::WsRecord::Kind::Text) {
            EXPECT_EQ(record.payload, "ping");
        }
    // Echoed keep-alives are ordinary items for the venue to read.
    EXPECT_EQ(read(connection, 1).items, std::vector<std::string>{"text:ping"});
}

// ---------------------------------------------------------------------------
// A message that cannot be sent comes back to its sender.

TEST_F(WsClient, UnsentCommandsComeBackBeforeTheFatalItem) {
    start_server();
    // The venue stops reading, then resets the connection while a large
    // message is still being written and two more wait behind it.
    server_->push_ws_script({qws::Pause{500ms}, qws::Drop{.reset = true}});
    quelt_core::util::log::ScopedCapture capture("exchange_core::ws=warn");
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(WsOutgoing::text(std::string(32 << 20, 'x')), "order-1"));
    ASSERT_TRUE(connection->send(WsOutgoing::text("small"), "order-2"));
    ASSERT_TRUE(connection->send(WsOutgoing::text("small"), "order-3"));
    const auto got = read(connection);
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 4u) << ::testing::PrintToString(got.items);
    std::vector<std::string> not_sent(got.items.begin(), got.items.end() - 1);
    std::ranges::sort(not_sent);
    EXPECT_EQ(not_sent, (std::vector<std::string>{"not-sent:order-1", "not-sent:order-2", "not-sent:order-3"}));
    EXPECT_TRUE(got.items.back().starts_with("error:Transport(")) << got.items.back();
    const auto events = capture.events();
    EXPECT_TRUE(std::ranges::any_of(events, [](const auto& e) {
        return e.message == "Failed to send command" && e.field("tag") && *e.field("tag") == "order-1";
    }));
}

TEST_F(WsClient, TraceLinesMaskCredentials) {
    start_server();
    quelt_core::util::log::ScopedCapture capture("exchange_core::ws=trace");
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(
        WsOutgoing::text(R"({"method":"session.logon","params":{"apiKey":"PROBE-KEY-7","signature":"PROBE-SIG"}})")));
    ASSERT_EQ(read(connection, 1).items.size(), 1u);
    bool saw_tx = false;
    for (const auto& e : capture.events()) {
        EXPECT_EQ(e.message.find("PROBE-"), std::string::npos) << e.message;
        for (const auto& [k, v] : e.fields) EXPECT_EQ(v.find("PROBE-"), std::string::npos) << v;
        saw_tx = saw_tx || (e.message.starts_with("TX: ") && e.message.find("\"apiKey\":\"***\"") != std::string::npos);
    }
    EXPECT_TRUE(saw_tx);
}

TEST_F(WsClient, DroppingTheConnectionClosesIt) {
    start_server();
    auto connection = open_ok(config());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(server_->wait_for_ws_connections(1));
    connection.reset();
    // The server sees the end as a closed TCP connection; a second client
    // is then served normally.
    auto again = open_ok(config());
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->send(WsOutgoing::text("still here")));
    EXPECT_EQ(read(again, 1).items, std::vector<std::string>{"text:still here"});
}

}  // namespace
