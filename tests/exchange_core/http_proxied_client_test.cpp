// Requests through HTTP CONNECT and SOCKS5 proxies, and the cache that
// rebuilds a client when (and only when) the provider's proxy changes.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "exchange_core/http_proxied_client.h"
#include "http_test_support.h"
#include "core/util/runtime.h"
#include "support/net/loopback_server.h"
#include "support/net/proxies.h"

namespace {

using namespace std::chrono_literals;
using exchange_core::HttpClient;
using exchange_core::HttpClientError;
using exchange_core::HttpClientOptions;
using exchange_core::HttpRequest;
using exchange_core::HttpTransportError;
using exchange_core::ProxyEndpoint;
using exchange_core::ProxyScheme;
using exchange_core_test::CountingProvider;
using exchange_core_test::run_on;
using quelt_test::ConnectProxy;
using quelt_test::HttpResponse;
using quelt_test::LoopbackServer;
using quelt_test::ProxyCredentials;
using quelt_test::SocksProxy;

struct ViaProxyCase {
    std::string name;
    ProxyScheme kind;
    std::optional<ProxyCredentials> required;
    std::string username;
    std::string password;
    bool url_form = false;    // the address as a whole proxy URL
    std::string error_part;   // empty: the request goes through
};

std::vector<ViaProxyCase> via_proxy_cases() {
    const ProxyCredentials user{"trader", "s3cret-pass"};
    return {
        {"connect_without_credentials", ProxyScheme::Http, std::nullopt, "", "", false, ""},
        {"connect_with_credentials", ProxyScheme::Http, user, "trader", "s3cret-pass", false, ""},
        {"connect_wrong_password", ProxyScheme::Http, user, "trader", "wrong-pass", false,
         "Proxy auth required (HTTP 407)"},
        {"socks5_with_credentials", ProxyScheme::Socks5, user, "trader", "s3cret-pass", false, ""},
        {"socks5_without_credentials", ProxyScheme::Socks5, std::nullopt, "", "", false, ""},
        {"socks5_given_as_url", ProxyScheme::Socks5, std::nullopt, "", "", true, ""},
        {"socks5_wrong_password", ProxyScheme::Socks5, user, "trader", "wrong-pass", false, "proxy: "},
    };
}

class HttpViaProxy : public ::testing::TestWithParam<ViaProxyCase> {
protected:
    void SetUp() override {
        auto started = LoopbackServer::start();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(runtime.start());
    }

    quelt_core::util::Runtime runtime{{.worker_threads = 2}};
    std::optional<LoopbackServer> server;
};

TEST_P(HttpViaProxy, CarriesTheRequest) {
    const auto& c = GetParam();
    std::optional<ConnectProxy> connect;
    std::optional<SocksProxy> socks;
    std::uint16_t proxy_port = 0;
    if (c.kind == ProxyScheme::Http) {
        auto p = ConnectProxy::start({.credentials = c.required});
        ASSERT_TRUE(p) << p.error();
        connect.emplace(std::move(*p));
        proxy_port = connect->port();
    } else {
        auto p = SocksProxy::start({.credentials = c.required});
        ASSERT_TRUE(p) << p.error();
        socks.emplace(std::move(*p));
        proxy_port = socks->port();
    }
    ProxyEndpoint endpoint;
    endpoint.address = fmt::format("127.0.0.1:{}", proxy_port);
    endpoint.username = c.username;
    endpoint.password = c.password;
    endpoint.scheme = c.kind;
    if (c.url_form) {
        endpoint.address = fmt::format("{}://{}", exchange_core::proxy_scheme_name(c.kind), endpoint.address);
        endpoint.scheme = ProxyScheme::Http;  // the URL's scheme decides
    }
    auto provider = std::make_shared<CountingProvider>(endpoint);
    HttpClientOptions options;
    options.ca_pem = server->ca_pem();
    auto base = HttpClient::create(options);
    ASSERT_TRUE(base);
    auto client = exchange_core::new_proxied_http_client(*base, provider);
    ASSERT_TRUE(client);
    ASSERT_NE(current_http_client(**client).value(), *base);

    server->push_http_response(HttpResponse{200, {}, R"({"ok":true})"});
    HttpRequest request;
    request.url = fmt::format("https://localhost:{}/api/v3/account?signature=abc", server->port());
    auto got = run_on(runtime.executor(), exchange_core::http_send_request(*client, std::move(request)));
    ASSERT_TRUE(got);
    if (c.error_part.empty()) {
        ASSERT_TRUE(got->has_value()) << got->error().to_string();
        EXPECT_EQ((*got)->text(), R"({"ok":true})");
        EXPECT_EQ(server->http_requests().at(0).target, "/api/v3/account?signature=abc");
        EXPECT_EQ(provider->failed, 0);
    } else {
        ASSERT_FALSE(got->has_value());
        const auto* transport = std::get_if<HttpClientError::Transport>(&got->error().kind);
        ASSERT_NE(transport, nullptr) << got->error().debug_string();
        EXPECT_EQ(transport->source.kind, HttpTransportError::Kind::Connect);
        EXPECT_NE(got->error().to_string().find(c.error_part), std::string::npos) << got->error().to_string();
        EXPECT_EQ(got->error().to_string().find(c.password), std::string::npos);
        EXPECT_EQ(got->error().debug_string().find(c.password), std::string::npos);
        EXPECT_EQ(provider->failed, 1);
        EXPECT_EQ(server->accepted_connections(), 0u);
    }

    if (connect) {
        const auto seen = connect->requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target, fmt::format("localhost:{}", server->port()));
        // Sent always; two empty credentials encode a lone colon.
        if (c.username.empty()) {
            EXPECT_EQ(seen[0].header("Proxy-Authorization"), "Basic Og==");
        }
    } else {
        ASSERT_TRUE(socks->wait_for_requests(1));
        const auto seen = socks->requests();
        EXPECT_EQ(seen[0].version, 5);
        EXPECT_EQ(seen[0].password_auth, !c.username.empty());
        // The proxy resolves the venue's name, not the client.
        if (c.error_part.empty()) {
            EXPECT_EQ(seen[0].address_type, quelt_test::SocksRequest::AddressType::Domain);
            EXPECT_EQ(seen[0].host, "localhost");
        }
    }
}

class HttpViaStalledProxy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.start()); }
    quelt_core::util::Runtime runtime{{.worker_threads = 2}};
};

INSTANTIATE_TEST_SUITE_P(Proxies, HttpViaProxy, ::testing::ValuesIn(via_proxy_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(HttpViaStalledProxy, StalledProxyTimesOutAndIsReported) {
    // The proxy sends one byte of its answer and then nothing for long.
    auto socks = SocksProxy::start({.reply_piece_bytes = 1, .piece_pause = 10s});
    ASSERT_TRUE(socks) << socks.error();
    auto provider = std::make_shared<CountingProvider>(
        ProxyEndpoint{fmt::format("127.0.0.1:{}", socks->port()), "", "", ProxyScheme::Socks5});
    HttpClientOptions options;
    options.total_limit = 300ms;
    auto base = HttpClient::create(options);
    ASSERT_TRUE(base);
    auto client = exchange_core::new_proxied_http_client(*base, provider);
    ASSERT_TRUE(client);
    HttpRequest request;
    request.url = "https://localhost:9/api/v3/time";
    const auto started = std::chrono::steady_clock::now();
    auto got = run_on(runtime.executor(), exchange_core::http_send_request(*client, std::move(request)));
    ASSERT_TRUE(got);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(got->has_value());
    const auto* transport = std::get_if<HttpClientError::Transport>(&got->error().kind);
    ASSERT_NE(transport, nullptr) << got->error().debug_string();
    EXPECT_EQ(transport->source.kind, HttpTransportError::Kind::Timeout);
    EXPECT_EQ(provider->failed, 1);
}

// The cache without the network: which changes of the provider's answer
// build a new client.
class ProxiedClientCache : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HttpClient::create(HttpClientOptions{});
        ASSERT_TRUE(made);
        base = *made;
        provider->set(first);
        auto c = exchange_core::new_proxied_http_client(base, provider);
        ASSERT_TRUE(c);
        client = *c;
    }

    std::shared_ptr<const HttpClient> current() {
        auto c = current_http_client(*client);
        EXPECT_TRUE(c) << (c ? "" : c.error().to_string());
        return c ? *c : nullptr;
    }

    const ProxyEndpoint first{"127.0.0.1:1080", "user", "pass-1", ProxyScheme::Socks5};
    std::shared_ptr<const HttpClient> base;
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<exchange_core::ProxiedHttpClient> client;
};

struct CacheCase {
    std::string name;
    std::optional<ProxyEndpoint> next;
    bool rebuilt;
};

std::vector<CacheCase> cache_cases() {
    return {
        {"same_endpoint_kept", ProxyEndpoint{"127.0.0.1:1080", "user", "pass-1", ProxyScheme::Socks5}, false},
        {"password_changed", ProxyEndpoint{"127.0.0.1:1080", "user", "pass-2", ProxyScheme::Socks5}, true},
        {"username_changed", ProxyEndpoint{"127.0.0.1:1080", "other", "pass-1", ProxyScheme::Socks5}, true},
        {"scheme_changed", ProxyEndpoint{"127.0.0.1:1080", "user", "pass-1", ProxyScheme::Http}, true},
        {"address_changed", ProxyEndpoint{"127.0.0.1:1081", "user", "pass-1", ProxyScheme::Socks5}, true},
    };
}

class ProxiedClientCacheChange : public ProxiedClientCache, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ProxiedClientCacheChange, RebuildsOnAnyFieldChange) {
    const auto& c = GetParam();
    const auto before = current();
    ASSERT_TRUE(before);
    ASSERT_TRUE(before->proxy());
    provider->set(c.next);
    const auto after = current();
    ASSERT_TRUE(after);
    EXPECT_EQ(after != before, c.rebuilt);
    ASSERT_TRUE(after->proxy());
    EXPECT_EQ(after->proxy()->endpoint, *c.next);
    EXPECT_EQ(current(), after);  // and kept from then on
}

INSTANTIATE_TEST_SUITE_P(Endpoints, ProxiedClientCacheChange, ::testing::ValuesIn(cache_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ProxiedClientCache, DirectUsesTheBaseClient) {
    provider->set(std::nullopt);
    EXPECT_EQ(current(), base);
    auto fixed = exchange_core::new_fixed_proxy_http_client(base, std::nullopt);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(current_http_client(**fixed).value(), base);
}

TEST_F(ProxiedClientCache, FailedBuildKeepsTheCache) {
    const auto before = current();
    provider->set(ProxyEndpoint{"ftp://127.0.0.1:21", "", "", ProxyScheme::Http});
    const auto failed = current_http_client(*client);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, HttpTransportError::Kind::Builder);
    provider->set(first);
    EXPECT_EQ(current(), before);
}

TEST_F(ProxiedClientCache, ConcurrentCallersBuildOneClient) {
    constexpr int callers = 8;
    provider->set(ProxyEndpoint{"127.0.0.1:1090", "user", "pass-1", ProxyScheme::Socks5});
    std::barrier start(callers);
    std::vector<std::shared_ptr<const HttpClient>> seen(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = current_http_client(*client).value_or(nullptr);
        });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, seen.front());
    ASSERT_TRUE(seen.front());
    EXPECT_EQ(seen.front()->proxy()->endpoint.address, "127.0.0.1:1090");
}

struct ProxyFormCase {
    std::string name;
    ProxyEndpoint endpoint;
    std::string url;  // empty: refused
    ProxyScheme scheme = ProxyScheme::Http;
};

class HttpProxyForm : public ::testing::TestWithParam<ProxyFormCase> {};

TEST_P(HttpProxyForm, NormalisesTheAddress) {
    const auto& c = GetParam();
    const auto proxy = exchange_core::make_http_proxy(c.endpoint);
    ASSERT_EQ(proxy.has_value(), !c.url.empty()) << (proxy ? proxy->url : proxy.error().to_string());
    if (!proxy) {
        EXPECT_EQ(proxy.error().kind, HttpTransportError::Kind::Builder);
        EXPECT_EQ(proxy.error().to_string().find("pw"), std::string::npos);
        return;
    }
    EXPECT_EQ(proxy->url, c.url);
    EXPECT_EQ(proxy->endpoint.scheme, c.scheme);
    EXPECT_EQ(proxy->endpoint.username, c.endpoint.username);
    EXPECT_EQ(proxy->endpoint.password, c.endpoint.password);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HttpProxyForm,
    ::testing::Values(
        ProxyFormCase{"socks5_host_port", {"host:1080", "u", "pw", ProxyScheme::Socks5}, "socks5://host:1080",
                      ProxyScheme::Socks5},
        ProxyFormCase{"http_host_port", {"10.0.0.1:8080", "", "", ProxyScheme::Http}, "http://10.0.0.1:8080"},
        ProxyFormCase{"url_scheme_decides", {"socks5://h:9050", "", "", ProxyScheme::Http}, "socks5://h:9050",
                      ProxyScheme::Socks5},
        ProxyFormCase{"socks5h_url", {"socks5h://h:9050", "", "", ProxyScheme::Http}, "socks5://h:9050",
                      ProxyScheme::Socks5},
        ProxyFormCase{"url_without_port", {"http://h", "", "", ProxyScheme::Socks5}, "http://h:80"},
        ProxyFormCase{"url_userinfo_dropped", {"http://x:pw@h:3128", "u", "p", ProxyScheme::Http}, "http://h:3128"},
        ProxyFormCase{"ipv6_host", {"[::1]:1080", "", "", ProxyScheme::Socks5}, "socks5://[::1]:1080",
                      ProxyScheme::Socks5},
        ProxyFormCase{"unknown_scheme", {"ftp://h:21", "", "", ProxyScheme::Http}, ""},
        ProxyFormCase{"garbage_with_secret", {"http://pw@ho st:1", "", "", ProxyScheme::Http}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
