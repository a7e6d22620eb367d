// The websocket client against venues that misbehave: frames it refuses,
// closes that never finish, silence, upgrades never answered or refused,
// and more unread data than the client should hold.
#include <gtest/gtest.h>

#include "support/net/loopback_server.h"
#include "support/net/proxies.h"
#include "support/net/raw_peer.h"
#include "ws_test_support.h"

namespace {

namespace qws = quelt_test::ws;
using exchange_core::ws::WsClientConfig;
using exchange_core::ws::WsClientError;
using exchange_core::ws::WsConnection;
using exchange_core::ws::WsErrorKind;
using exchange_core::ws::WsItem;
using quelt_test::RawPeer;
using quelt_test::RawStep;
using ws_test::CountingProvider;
using namespace std::chrono_literals;
namespace raw = quelt_test::raw;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------

TEST(WsClientErrorKind, KindsStatusAndTexts) {
    WsClientError::Transport refused{"The WebSocket handshake was declined by the remote peer (HTTP 429 Too Many "
                                     "Requests, Retry-After: 30)",
                                     WsErrorKind::UpgradeRefused, 429, 30s};
    const WsClientError limited{refused};
    EXPECT_EQ(limited.error_kind(), WsErrorKind::UpgradeRefused);
    EXPECT_EQ(limited.http_status(), 429);
    EXPECT_EQ(limited.retry_after(), std::optional(30s));
    EXPECT_EQ(limited.to_string(), "WebSocket transport error: " + refused.message);
    EXPECT_EQ(limited.debug_string(),
              "Transport { kind: UpgradeRefused, http_status: 429, retry_after: 30s, message: \"" + refused.message +
                  "\" }");

    const WsClientError policy{WsClientError::ConnectionClosed{1008, "too many streams"}};
    EXPECT_EQ(policy.error_kind(), WsErrorKind::ClosedByPeer);
    EXPECT_EQ(policy.to_string(), "WebSocket connection was closed (code 1008: too many streams)");
    EXPECT_EQ(policy.debug_string(), R"(ConnectionClosed { close_code: 1008, reason: "too many streams" })");
    // A normal close says no more than that.
    const WsClientError normal{WsClientError::ConnectionClosed{1000, "bye"}};
    EXPECT_EQ(normal.to_string(), "WebSocket connection was closed");

    using exchange_core::ProxyConnectError;
    const std::pair<WsClientError, WsErrorKind> kinds[] = {
        {{WsClientError::Transport{"reset"}}, WsErrorKind::Transport},
        {{WsClientError::Transport{"no answer", WsErrorKind::TimedOut}}, WsErrorKind::TimedOut},
        {{WsClientError::Deserialization{}}, WsErrorKind::Decode},
        {{WsClientError::ProtobufDecode{}}, WsErrorKind::Decode},
        {{WsClientError::ProxyError{{ProxyConnectError::Tls{"bad certificate"}}}}, WsErrorKind::TlsHandshake},
        {{WsClientError::ProxyError{{ProxyConnectError::AuthRequired{407}}}}, WsErrorKind::Connect},
    };
    for (const auto& [error, kind] : kinds) {
        EXPECT_EQ(error.error_kind(), kind) << error.debug_string();
        EXPECT_EQ(error.http_status(), 0);
    }
}

// ---------------------------------------------------------------------------
// A raw peer on loopback, scripted byte by byte.

class WsPeerFaults : public ::testing::Test {
protected:
    void start_peer(std::vector<RawStep> script) {
        auto peer = RawPeer::start(std::move(script));
        ASSERT_TRUE(peer) << peer.error();
        peer_.emplace(std::move(*peer));
    }

    WsClientConfig config(bool tls = false) {
        WsClientConfig c;
        c.url.tls = tls;
        c.url.host = "127.0.0.1";
        c.url.port = peer_->port();
        c.url.target = "/ws";
        // Short limits, each far below the test's deadline.
        c.time_limits.connect = 300ms;
        c.time_limits.close = 200ms;
        return c;
    }

    std::expected<std::shared_ptr<WsConnection>, WsClientError> open(WsClientConfig c) {
        auto got = runner_.run(ws_test::connect(std::move(c)));
        if (!got) return std::unexpected(WsClientError{WsClientError::Transport{"deadline"}});
        return *got;
    }

    // Every item until the end of the stream, and the last error seen.
    struct Ending {
        std::vector<std::string> items;
        std::optional<WsClientError> last_error;
        bool ended = false;
        Clock::duration took{};
    };

    Ending read_to_end(const std::shared_ptr<WsConnection>& connection) {
        auto task = [](std::shared_ptr<WsConnection> c) -> boost::asio::awaitable<Ending> {
            Ending got;
            const auto began = Clock::now();
            for (;;) {
                auto item = co_await c->next();
                if (!item) {
                    got.ended = true;
                    got.took = Clock::now() - began;
                    co_return got;
                }
                got.items.push_back(ws_test::describe(*item));
                if (const auto* e = std::get_if<WsClientError>(&*item)) got.last_error = *e;
            }
        };
        return runner_.run(task(connection)).value_or(Ending{});
    }

    ws_test::Runner runner_;
    std::optional<RawPeer> peer_;
};

std::vector<RawStep> upgraded_then(std::vector<std::string> frames) {
    std::vector<RawStep> script{raw::ReadRequest{}, raw::AcceptUpgrade{}};
    for (auto& frame : frames) script.push_back(raw::Send{std::move(frame)});
    return script;
}

struct RefusedFrameCase {
    std::string_view name;
    std::string frame;
    WsErrorKind kind;
    std::uint16_t close_code = 0;
};

const RefusedFrameCase refused_frame_cases[] = {
    {"reserved_opcode", quelt_test::raw_ws_frame(0x3, "x"), WsErrorKind::Protocol},
    {"masked_server_frame", quelt_test::raw_ws_frame(0x1, "hello", true), WsErrorKind::Protocol},
    {"oversized_control_frame", quelt_test::raw_ws_frame(0x9, std::string(126, 'p')), WsErrorKind::Protocol},
    {"length_of_two_to_the_63", quelt_test::raw_ws_frame_header(0x2, std::uint64_t{1} << 63), WsErrorKind::Protocol},
    {"invalid_utf8_text", quelt_test::raw_ws_frame(0x1, "\xC3\x28 bad"), WsErrorKind::Protocol},
    {"close_then_tcp_held_open", quelt_test::raw_ws_close(1008, "policy"), WsErrorKind::ClosedByPeer, 1008},
};

class WsRefusedFrame : public WsPeerFaults, public ::testing::WithParamInterface<RefusedFrameCase> {};

// The peer sends a good frame, then the bad one (or its close), and keeps
// TCP open: the client still reports why and ends within the close limit,
// after telling the peer with its own close frame.
TEST_P(WsRefusedFrame, EndsWithinTheCloseLimitWithItsKind) {
    const auto& c = GetParam();
    start_peer(upgraded_then({quelt_test::raw_ws_frame(0x1, "first"), c.frame}));
    auto connection = open(config());
    ASSERT_TRUE(connection) << connection.error().debug_string();
    const auto got = read_to_end(*connection);
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 2u) << ::testing::PrintToString(got.items);
    EXPECT_EQ(got.items[0], "text:first");
    ASSERT_TRUE(got.last_error);
    EXPECT_EQ(got.last_error->error_kind(), c.kind) << got.items[1];
    if (c.close_code != 0) {
        const auto* closed = std::get_if<WsClientError::ConnectionClosed>(&got.last_error->kind);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->close_code, c.close_code);
        EXPECT_EQ(closed->reason, "policy");
    }
    EXPECT_LT(got.took, 3s);
    ASSERT_TRUE(peer_->wait_for_client_close());
    const auto after = peer_->connections().at(0).after;
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(static_cast<unsigned char>(after[0]), 0x88) << "the client's close frame first";
}

INSTANTIATE_TEST_SUITE_P(Ws, WsRefusedFrame, ::testing::ValuesIn(refused_frame_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WsPeerFaults, SilentPeerTimesOut) {
    start_peer(upgraded_then({quelt_test::raw_ws_frame(0x1, "only")}));
    auto c = config();
    c.time_limits.silence = 300ms;
    auto connection = open(std::move(c));
    ASSERT_TRUE(connection) << connection.error().debug_string();
    const auto got = read_to_end(*connection);
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 2u) << ::testing::PrintToString(got.items);
    EXPECT_EQ(got.items[0], "text:only");
    ASSERT_TRUE(got.last_error);
    EXPECT_EQ(got.last_error->error_kind(), WsErrorKind::TimedOut);
    EXPECT_EQ(got.last_error->to_string(), "WebSocket transport error: nothing received for 300 ms");
    EXPECT_LT(got.took, 3s);
    EXPECT_TRUE(peer_->wait_for_client_close());
}

// Pings are frames too: a peer that only pings is not silent, and the
// limit counts from its last ping.
TEST_F(WsPeerFaults, PingsKeepTheSilenceLimitAway) {
    std::vector<RawStep> script{raw::ReadRequest{}, raw::AcceptUpgrade{}};
    for (int i = 0; i < 6; ++i) {
        script.emplace_back(raw::Send{quelt_test::raw_ws_frame(0x9, "hb")});
        script.emplace_back(std::in_place_type<raw::Pause>, 100ms);
    }
    start_peer(std::move(script));
    auto c = config();
    c.time_limits.silence = 300ms;
    auto connection = open(std::move(c));
    ASSERT_TRUE(connection) << connection.error().debug_string();
    const auto got = read_to_end(*connection);
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 1u) << ::testing::PrintToString(got.items);
    ASSERT_TRUE(got.last_error);
    EXPECT_EQ(got.last_error->error_kind(), WsErrorKind::TimedOut);
    // Six pings 100 ms apart, then 300 ms of silence.
    EXPECT_GE(got.took, 600ms);
    EXPECT_LT(got.took, 3s);
}

// A consumer that falls behind stops the reader, and the venue then seems
// silent on the socket: that is no silence of the venue's.
TEST_F(WsPeerFaults, ASlowConsumerIsNoSilence) {
    constexpr std::size_t message = 256 << 10;
    std::vector<std::string> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(quelt_test::raw_ws_frame(0x2, std::string(message, 'm')));
    start_peer(upgraded_then(std::move(frames)));
    auto c = config();
    c.time_limits.silence = 300ms;
    c.item_byte_budget = 4 * message;
    auto connection = open(std::move(c));
    ASSERT_TRUE(connection) << connection.error().debug_string();
    ASSERT_TRUE(ws_test::eventually([&] { return (*connection)->queued_bytes() == 4 * message; }));
    // Twice the silence limit with nobody reading: the connection holds.
    EXPECT_FALSE(peer_->wait_for_client_close(0, 600ms));
    const auto got = read_to_end(*connection);
    ASSERT_TRUE(got.ended);
    ASSERT_EQ(got.items.size(), 9u);
    EXPECT_EQ(got.items[7], "binary:" + std::string(message, 'm'));
    // Then the venue really is silent.
    ASSERT_TRUE(got.last_error);
    EXPECT_EQ(got.last_error->error_kind(), WsErrorKind::TimedOut);
}

struct UnansweredCase {
    std::string_view name;
    bool tls;
    std::vector<RawStep> script;
};

const UnansweredCase unanswered_cases[] = {
    {"upgrade_never_answered", false, {raw::ReadRequest{}}},
    {"tls_never_answered", true, {}},
};

class WsUnanswered : public WsPeerFaults, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(WsUnanswered, ConnectTimesOutAndLetsGo) {
    start_peer(GetParam().script);
    auto provider = std::make_shared<CountingProvider>();
    auto c = config(GetParam().tls);
    c.proxy_provider = provider;
    const auto began = Clock::now();
    const auto got = open(std::move(c));
    const auto took = Clock::now() - began;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().error_kind(), WsErrorKind::TimedOut) << got.error().debug_string();
    EXPECT_EQ(got.error().to_string(), "WebSocket transport error: connection not open within 300 ms");
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    // A direct road that does not answer in time is a failing road.
    EXPECT_EQ(provider->marked.load(), 1);
    // The abandoned connect does not keep its socket.
    EXPECT_TRUE(peer_->wait_for_client_close());
}

INSTANTIATE_TEST_SUITE_P(Ws, WsUnanswered, ::testing::ValuesIn(unanswered_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedUpgradeCase {
    std::string_view name;
    std::string answer;
    std::uint16_t status;
    std::optional<std::chrono::seconds> retry_after;
    std::string_view display;
};

const RefusedUpgradeCase refused_upgrade_cases[] = {
    {"rate_limited", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 30\r\nContent-Length: 0\r\n\r\n", 429, 30s,
     "WebSocket transport error: The WebSocket handshake was declined by the remote peer (HTTP 429 Too Many "
     "Requests, Retry-After: 30)"},
    {"banned", "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 0\r\n\r\n", 418, std::nullopt,
     "WebSocket transport error: The WebSocket handshake was declined by the remote peer (HTTP 418)"},
    {"retry_after_as_date", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"
     "Content-Length: 0\r\n\r\n", 429, std::nullopt,
     "WebSocket transport error: The WebSocket handshake was declined by the remote peer (HTTP 429 Too Many "
     "Requests, Retry-After: Wed, 21 Oct 2026 07:28:00 GMT)"},
};

class WsRefusedUpgrade : public WsPeerFaults, public ::testing::WithParamInterface<RefusedUpgradeCase> {};

TEST_P(WsRefusedUpgrade, ReachesTheCallerWithStatusAndRetryAfter) {
    const auto& c = GetParam();
    start_peer({raw::ReadRequest{}, raw::Send{c.answer}});
    auto provider = std::make_shared<CountingProvider>();
    auto cfg = config();
    cfg.proxy_provider = provider;
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().error_kind(), WsErrorKind::UpgradeRefused) << got.error().debug_string();
    EXPECT_EQ(got.error().http_status(), c.status);
    EXPECT_EQ(got.error().retry_after(), c.retry_after);
    EXPECT_EQ(got.error().to_string(), c.display);
    // The venue answered: the road to it is fine.
    EXPECT_EQ(provider->marked.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ws, WsRefusedUpgrade, ::testing::ValuesIn(refused_upgrade_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through a proxy the refusal is still the venue's answer, not the road's.
TEST_F(WsPeerFaults, RefusedUpgradeOverAProxyKeepsItsStatus) {
    start_peer({raw::ReadRequest{}, raw::Send{std::string(refused_upgrade_cases[0].answer)}});
    auto proxy = quelt_test::ConnectProxy::start();
    ASSERT_TRUE(proxy) << proxy.error();
    auto provider = std::make_shared<CountingProvider>(
        ws_test::loopback_proxy(proxy->port(), exchange_core::ProxyScheme::Http));
    auto cfg = config();
    cfg.proxy_provider = provider;
    const auto got = open(std::move(cfg));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().error_kind(), WsErrorKind::UpgradeRefused) << got.error().debug_string();
    EXPECT_EQ(got.error().http_status(), 429);
    EXPECT_EQ(got.error().retry_after(), std::optional(30s));
    EXPECT_EQ(proxy->tunnels_opened(), 1u);
    EXPECT_EQ(provider->marked.load(), 0);
}

// ---------------------------------------------------------------------------
// The byte budget of unread messages.

class WsByteBudget : public ::testing::Test {
protected:
    void SetUp() override {
        auto server = quelt_test::LoopbackServer::start({.tls = false});
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
    }

    std::shared_ptr<WsConnection> open(std::size_t budget) {
        WsClientConfig c;
        c.url.tls = false;
        c.url.host = "127.0.0.1";
        c.url.port = server_->port();
        c.url.target = "/ws";
        c.item_byte_budget = budget;
        auto got = runner_.run(ws_test::connect(std::move(c)));
        EXPECT_TRUE(got && *got) << (got && !*got ? got->error().debug_string() : "deadline");
        return got && *got ? **got : nullptr;
    }

    std::optional<std::string> next_binary(const std::shared_ptr<WsConnection>& connection) {
        auto got = runner_.run(ws_test::collect(connection, 1)).value_or(ws_test::Collected{});
        if (got.items.size() != 1 || !got.items[0].starts_with("binary:")) return std::nullopt;
        return got.items[0].substr(7);
    }

    ws_test::Runner runner_;
    std::optional<quelt_test::LoopbackServer> server_;
};

TEST_F(WsByteBudget, UnreadMessagesStayWithinTheBudget) {
    constexpr std::size_t budget = 1 << 20;
    constexpr std::size_t message = 256 << 10;
    constexpr int count = 40;  // 10 MB, well under the count limit
    quelt_test::WsScript script;
    for (int i = 0; i < count; ++i)
        script.push_back(qws::SendBinary{std::string(message, static_cast<char>('A' + i % 26))});
    server_->push_ws_script(std::move(script));
    auto connection = open(budget);
    ASSERT_TRUE(connection);
    // The reader fills the budget while nobody reads, and stops there.
    ASSERT_TRUE(ws_test::eventually([&] { return connection->queued_bytes() >= budget - message; }));
    for (int i = 0; i < count; ++i) {
        EXPECT_LE(connection->queued_bytes(), budget) << "before message " << i;
        const auto got = next_binary(connection);
        ASSERT_TRUE(got) << "message " << i;
        EXPECT_EQ(*got, std::string(message, static_cast<char>('A' + i % 26))) << "message " << i;
    }
    EXPECT_EQ(connection->queued_bytes(), 0u);
}

TEST_F(WsByteBudget, AMessageLargerThanTheBudgetPassesAlone) {
    constexpr std::size_t budget = 1 << 20;
    server_->push_ws_script({qws::SendBinary{"small"}, qws::SendBinary{std::string(3 << 20, 'L')},
                             qws::SendBinary{"after"}});
    auto connection = open(budget);
    ASSERT_TRUE(connection);
    EXPECT_EQ(next_binary(connection), std::optional<std::string>("small"));
    const auto large = next_binary(connection);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), std::size_t{3} << 20);
    EXPECT_EQ(next_binary(connection), std::optional<std::string>("after"));
}

}  // namespace
