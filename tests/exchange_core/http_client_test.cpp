// The REST client against the loopback venue: what reaches the server, how
// answers become values or errors, time limits, and which failures steer the
// proxy choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/describe/class.hpp>
#include <fmt/format.h>

#include "exchange_core/http_proxied_client.h"
#include "http_test_support.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "support/net/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using exchange_core::HttpClient;
using exchange_core::HttpClientError;
using exchange_core::HttpClientOptions;
using exchange_core::HttpMethod;
using exchange_core::HttpRequest;
using exchange_core::HttpTransportError;
using exchange_core::JsonBody;
using exchange_core::ProxiedHttpClient;
using exchange_core_test::CountingProvider;
using exchange_core_test::run_on;
using quelt_test::HttpResponse;
using quelt_test::LoopbackServer;

using SendResult = std::expected<JsonBody, HttpClientError>;

struct ServerTime {
    std::int64_t serverTime = 0;
};
BOOST_DESCRIBE_STRUCT(ServerTime, (), (serverTime))

// A port nothing listens on: bound, read, closed.
std::uint16_t closed_port() {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// Plain HTTP that answers each connection once, as a kept-alive answer,
// and then closes it: what a venue does to connections idle too long.
class CloseAfterAnswerServer {
public:
    explicit CloseAfterAnswerServer(int connections) {
        port = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                boost::system::error_code ec;
                boost::asio::ip::tcp::socket socket(context_);
                acceptor_.accept(socket, ec);
                if (ec) return;
                std::string head;
                boost::asio::read_until(socket, boost::asio::dynamic_buffer(head), "\r\n\r\n", ec);
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
                boost::asio::write(socket, boost::asio::buffer(answer), ec);
                socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
                socket.close(ec);
                ++closed;
            }
        });
    }
    ~CloseAfterAnswerServer() {
        boost::system::error_code ec;
        acceptor_.close(ec);
        thread_.join();
    }

    std::uint16_t port = 0;
    std::atomic<int> closed{0};

private:
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_{context_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = LoopbackServer::start();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(runtime.start());
        client = make_client(10s);
    }

    std::shared_ptr<ProxiedHttpClient> make_client(std::chrono::milliseconds limit, bool trust_test_authority = true) {
        HttpClientOptions options;
        options.total_limit = limit;
        if (trust_test_authority) options.ca_pem = server->ca_pem();
        auto base = HttpClient::create(options);
        EXPECT_TRUE(base);
        auto made = exchange_core::new_proxied_http_client(*base, provider);
        EXPECT_TRUE(made);
        return *made;
    }

    std::string url(std::string_view path_and_query) const {
        return fmt::format("https://127.0.0.1:{}{}", server->port(), path_and_query);
    }

    SendResult send(std::shared_ptr<ProxiedHttpClient> via, HttpRequest request) {
        auto result = run_on(runtime.executor(), exchange_core::http_send_request(std::move(via), std::move(request)));
        if (!result) ADD_FAILURE() << "send did not finish";
        return result ? std::move(*result)
                      : SendResult(std::unexpected(HttpClientError{HttpClientError::ParseError{"hung", ""}}));
    }

    SendResult get(std::string path_and_query) {
        HttpRequest request;
        request.url = url(path_and_query);
        return send(client, std::move(request));
    }

    quelt_core::util::Runtime runtime{{.worker_threads = 2}};
    std::optional<LoopbackServer> server;
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<ProxiedHttpClient> client;
};

struct AnswerCase {
    std::string name;
    unsigned status;
    std::string body;
    // Empty: a decoded value is expected; else the error's Display text.
    std::string display;
};

std::vector<AnswerCase> answer_cases() {
    return {
        {"json_ok", 200, R"({"serverTime":1700000000000})", ""},
        {"json_with_error_status_is_a_value", 404, R"({"code":-1121,"msg":"Invalid symbol."})", ""},
        {"blank_after_json", 200, "{\"a\":1} \t\r\n", ""},
        {"empty_error_status", 500, "", "HTTP 500 Internal Server Error error. Response: "},
        {"empty_success_status", 200, "", "Failed to parse JSON response. Response: "},
        {"html_error_page_cut", 502, std::string(1001, 'x'),
         "HTTP 502 Bad Gateway error. Response: " + std::string(1000, 'x') + "... (1001 bytes total)"},
        {"text_success_status", 200, "pong", "Failed to parse JSON response. Response: pong"},
    };
}

class HttpClientAnswers : public HttpClientTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HttpClientAnswers, BecomeValueOrError) {
    const auto& c = GetParam();
    server->push_http_response(HttpResponse{c.status, {}, c.body});
    const auto got = get("/api/v3/time");
    ASSERT_EQ(got.has_value(), c.display.empty()) << (got ? "" : got.error().to_string());
    if (got) {
        EXPECT_EQ(got->status(), c.status);
        EXPECT_EQ(got->text(), c.body);
    } else {
        EXPECT_EQ(got.error().to_string(), c.display);
        if (auto* parse = std::get_if<HttpClientError::ParseError>(&got.error().kind)) {
            EXPECT_NE(parse->error.find(" at line "), std::string::npos) << parse->error;
        }
    }
    // An answer, whatever it says, is no reason to leave the route.
    EXPECT_EQ(provider->failed, 0);
    EXPECT_EQ(provider->asked, 2);  // once at construction, once for the request
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientAnswers, ::testing::ValuesIn(answer_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, RequestReachesServerAsBuilt) {
    server->push_http_response(HttpResponse{200, {}, "{}"});
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = url("/api/v3/order?symbol=BTCUSDT&side=BUY");
    request.headers = {{"X-MBX-APIKEY", "key-1"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "quantity=1";
    ASSERT_TRUE(send(client, std::move(request)));

    const auto seen = server->http_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/v3/order?symbol=BTCUSDT&side=BUY");
    EXPECT_EQ(seen[0].body, "quantity=1");
    EXPECT_EQ(seen[0].header("X-MBX-APIKEY"), "key-1");
    EXPECT_EQ(seen[0].header("Content-Length"), "10");
    EXPECT_EQ(seen[0].header("Accept"), "*/*");
    EXPECT_EQ(seen[0].header("Host"), fmt::format("127.0.0.1:{}", server->port()));
}

TEST_F(HttpClientTest, KeptAliveConnectionIsReused) {
    for (int i = 0; i < 3; ++i) {
        server->push_http_response(HttpResponse{200, {}, "{}"});
        ASSERT_TRUE(get("/ping"));
    }
    EXPECT_EQ(server->http_requests().size(), 3u);
    EXPECT_EQ(server->accepted_connections(), 1u);
}

TEST_F(HttpClientTest, ConcurrentSendsShareOneClient) {
    constexpr int senders = 16;
    server->set_http_handler([](const quelt_test::HttpRequest& r) {
        return HttpResponse{200, {}, fmt::format(R"({{"echo":"{}"}})", r.target)};
    });
    std::vector<std::future<SendResult>> answers;
    for (int i = 0; i < senders; ++i) {
        auto promise = std::make_shared<std::promise<SendResult>>();
        answers.push_back(promise->get_future());
        HttpRequest request;
        request.url = url("/n/" + std::to_string(i));
        boost::asio::co_spawn(runtime.executor(),
                              exchange_core_test::detail::deliver(
                                  exchange_core::http_send_request(client, std::move(request)), promise),
                              [promise](std::exception_ptr e) { if (e) promise->set_exception(e); });
    }
    for (int i = 0; i < senders; ++i) {
        ASSERT_EQ(answers[i].wait_for(quelt_test::async_deadline), std::future_status::ready);
        const auto got = answers[i].get();
        ASSERT_TRUE(got) << got.error().to_string();
        EXPECT_EQ(got->text(), fmt::format(R"({{"echo":"/n/{}"}})", i));
    }
    EXPECT_EQ(server->http_requests().size(), static_cast<std::size_t>(senders));
}

TEST_F(HttpClientTest, ConnectionClosedWhileIdleIsNotReused) {
    CloseAfterAnswerServer plain(2);
    for (int i = 1; i <= 2; ++i) {
        HttpRequest request;
        request.url = fmt::format("http://127.0.0.1:{}/ping", plain.port);
        const auto got = send(client, std::move(request));
        ASSERT_TRUE(got) << got.error().to_string();
        ASSERT_TRUE(quelt_test::eventually([&] { return plain.closed == i; }));
    }
    EXPECT_EQ(provider->failed, 0);
}

TEST_F(HttpClientTest, HeaderWithLineBreakIsRefusedBeforeSending) {
    HttpRequest request;
    request.url = url("/x");
    request.headers = {{"X-Key", "a\r\nX-Injected: 1"}};
    const auto got = send(client, std::move(request));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), "HTTP request failed: builder error (https://127.0.0.1:" +
                                           std::to_string(server->port()) + "/x): invalid header");
    EXPECT_EQ(server->accepted_connections(), 0u);
}

// A request that never reaches an answer: the failure is Transport, the
// signed query stays out of every text, and only connect failures and
// time-outs tell the provider.
struct TransportCase {
    std::string name;
    enum class Setup { RefusedPort, SlowAnswer, UntrustedCertificate, UnparsableUrl } setup;
    HttpTransportError::Kind kind;
    int marks;
};

class HttpClientTransport : public HttpClientTest, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(HttpClientTransport, FailsWithoutLeakingTheQuery) {
    const auto& c = GetParam();
    const std::string query = "?symbol=BTCUSDT&timestamp=1&signature=5ec2e7deadbeef";
    auto via = client;
    HttpRequest request;
    request.url = url("/api/v3/order" + query);
    switch (c.setup) {
        case TransportCase::Setup::RefusedPort:
            request.url = fmt::format("https://127.0.0.1:{}/api/v3/order{}", closed_port(), query);
            break;
        case TransportCase::Setup::SlowAnswer:
            server->push_http_response(HttpResponse{200, {}, "{}", 5s});
            via = make_client(300ms);
            break;
        case TransportCase::Setup::UntrustedCertificate: via = make_client(10s, false); break;
        case TransportCase::Setup::UnparsableUrl: request.url = "https//127.0.0.1 /api" + query; break;
    }
    const auto got = send(via, std::move(request));
    ASSERT_FALSE(got);
    const auto* transport = std::get_if<HttpClientError::Transport>(&got.error().kind);
    ASSERT_NE(transport, nullptr) << got.error().debug_string();
    EXPECT_EQ(transport->source.kind, c.kind) << got.error().debug_string();
    EXPECT_TRUE(got.error().to_string().starts_with("HTTP request failed: "));
    for (const auto& text : {got.error().to_string(), got.error().debug_string()}) {
        EXPECT_EQ(text.find("5ec2e7deadbeef"), std::string::npos) << text;
        EXPECT_EQ(text.find("symbol="), std::string::npos) << text;
    }
    EXPECT_EQ(provider->failed, c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HttpClientTransport,
    ::testing::Values(
        TransportCase{"connection_refused", TransportCase::Setup::RefusedPort, HttpTransportError::Kind::Connect, 1},
        TransportCase{"answer_too_slow", TransportCase::Setup::SlowAnswer, HttpTransportError::Kind::Timeout, 1},
        TransportCase{"certificate_not_trusted", TransportCase::Setup::UntrustedCertificate,
                      HttpTransportError::Kind::Connect, 1},
        TransportCase{"url_does_not_parse", TransportCase::Setup::UnparsableUrl, HttpTransportError::Kind::Builder, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(HttpClientTest, TimeLimitCoversTheWholeRequest) {
    server->push_http_response(HttpResponse{200, {}, "{}", 5s});
    auto quick = make_client(300ms);
    const auto started = std::chrono::steady_clock::now();
    HttpRequest request;
    request.url = url("/slow");
    const auto got = send(quick, std::move(request));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(got);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 4s);
}

TEST_F(HttpClientTest, CancelledRequestEndsQuietly) {
    server->push_http_response(HttpResponse{200, {}, "{}", 5s});
    std::atomic<bool> delivered{false};
    HttpRequest request;
    request.url = url("/slow");
    auto task = quelt_core::util::spawn_with_result(
        runtime.make_strand(), exchange_core::http_send_request(client, std::move(request)),
        [&delivered](const SendResult&) { delivered = true; });
    ASSERT_TRUE(server->wait_for_http_requests(1));
    task.cancel();
    ASSERT_TRUE(quelt_test::eventually([&] { return task.is_finished(); }));
    EXPECT_FALSE(delivered);
    EXPECT_EQ(provider->failed, 0);
}

struct TypedCase {
    std::string name;
    unsigned status;
    std::string body;
    std::string display;  // empty: decoded
};

class HttpClientTyped : public HttpClientTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(HttpClientTyped, DecodesStraightIntoTheRecord) {
    const auto& c = GetParam();
    server->push_http_response(HttpResponse{c.status, {}, c.body});
    HttpRequest request;
    request.url = url("/api/v3/time");
    auto got = run_on(runtime.executor(), exchange_core::http_send_request_as<ServerTime>(client, std::move(request)));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->has_value(), c.display.empty()) << (got->has_value() ? "" : got->error().to_string());
    if (got->has_value()) EXPECT_EQ((*got)->serverTime, 1700000000123);
    else EXPECT_EQ(got->error().to_string(), c.display);
}

INSTANTIATE_TEST_SUITE_P(
    Records, HttpClientTyped,
    ::testing::Values(TypedCase{"fits", 200, R"({"serverTime":1700000000123,"extra":1})", ""},
                      TypedCase{"fits_despite_status", 418, R"({"serverTime":1700000000123})", ""},
                      TypedCase{"wrong_shape_success", 200, R"({"code":1})",
                                "Failed to parse JSON response. Response: {\n  \"code\": 1\n}"},
                      TypedCase{"wrong_shape_error_status", 400, R"({"code":1})",
                                "HTTP 400 Bad Request error. Response: {\n  \"code\": 1\n}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
