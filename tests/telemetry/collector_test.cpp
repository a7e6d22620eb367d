// tests/telemetry/collector_test.cpp
#include "telemetry/collector.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/log.h"
#include "core/util/runtime.h"
#include "support/net/loopback_server.h"
#include "support/net/proxies.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono;
using exchange_core::ProxyEndpoint;
using telemetry::DeliveryOutcome;
using telemetry::Level;
using telemetry::TelemetryEvent;

const telemetry::EventTime base = telemetry::EventTime{sys_days{year{2024} / 3 / 5} + hours{7}};

TelemetryEvent full_event() {
    TelemetryEvent e;
    e.ts = base + milliseconds{250};
    e.level = Level::PANIC;
    e.target = "panic";
    e.message = "panicked at \"a.cpp\"";
    e.file = "a.cpp";
    e.line = 12;
    e.fields = {{"b", "2"}, {"a", "1"}};
    e.backtrace = "disabled backtrace";
    return e;
}

TelemetryEvent minimal_event() {
    TelemetryEvent e;
    e.ts = base;
    e.level = Level::WARN;
    e.target = "quelt_core";
    e.message = "slow";
    return e;
}

TEST(TelemetryBatchJson, CompactKeysInFieldOrderAbsentOnesLeftOut) {
    const std::vector<TelemetryEvent> batch = {full_event(), minimal_event()};
    EXPECT_EQ(telemetry::telemetry_batch_json("id", "0.104.66", batch),
              R"({"install_id":"id","app_version":"0.104.66","os":"linux","events":[)"
              R"({"ts":"2024-03-05T07:00:00.250Z","level":"PANIC","target":"panic","message":"panicked at \"a.cpp\"",)"
              R"("file":"a.cpp","line":12,"fields":{"a":"1","b":"2"},"backtrace":"disabled backtrace"},)"
              R"({"ts":"2024-03-05T07:00:00Z","level":"WARN","target":"quelt_core","message":"slow"}]})");
}

TEST(TelemetryInstallId, DigestOfPrefixAndMachineId) {
    EXPECT_EQ(telemetry::install_id_for("unknown"),
              "cc2c4bd99524c5fd58e83ed6184033f4f0e059c44b8ef9884e5f5d6e0ee4cf40");
    const auto& id = telemetry::telemetry_install_id();
    EXPECT_EQ(id.size(), 64U);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(&id, &telemetry::telemetry_install_id());
}

// Routes the test sets, counting the marks of the direct route.
class RouteList final : public exchange_core::ProxyProvider {
public:
    explicit RouteList(std::vector<std::optional<ProxyEndpoint>> routes) : routes_(std::move(routes)) {}
    std::optional<ProxyEndpoint> current_stream_proxy() override { return routes_.front(); }
    void mark_proxy_failed() override { ++marks; }
    void report_proxy_result(bool) override {}
    std::vector<std::optional<ProxyEndpoint>> candidate_proxy_endpoints() override { return routes_; }

    std::atomic<int> marks{0};

private:
    const std::vector<std::optional<ProxyEndpoint>> routes_;
};

struct CollectorFixture : ::testing::Test {
    quelt_core::util::Runtime runtime{quelt_core::util::RuntimeOptions{.worker_threads = 1}};
    quelt_test::LoopbackServer server = *quelt_test::LoopbackServer::start({.tls = false});

    void SetUp() override { ASSERT_TRUE(runtime.start()); }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(telemetry::collector_path);
    }

    std::optional<DeliveryOutcome> deliver(const std::shared_ptr<RouteList>& routes, std::string to) {
        auto promise = std::make_shared<std::promise<DeliveryOutcome>>();
        auto future = promise->get_future();
        auto task = telemetry::deliver_batch(routes, {std::move(to), "0.104.66"}, "id", {minimal_event()});
        asio::co_spawn(runtime.executor(), std::move(task), [promise](std::exception_ptr e, DeliveryOutcome o) {
            if (e)
                promise->set_exception(e);
            else
                promise->set_value(o);
        });
        if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
};

struct StatusCase {
    std::string_view name;
    unsigned status;
    DeliveryOutcome outcome;
    int marks;
    std::string_view rejected_status;  // the warn line's field, empty: no line
};

constexpr StatusCase status_cases[] = {
    {"accepted", 202, DeliveryOutcome::done, 0, ""},
    {"rejected_for_good", 400, DeliveryOutcome::done, 0, "400 Bad Request"},
    {"too_many_requests_kept", 429, DeliveryOutcome::kept, 1, ""},
    {"server_error_kept", 503, DeliveryOutcome::kept, 1, ""},
};

class CollectorStatus : public CollectorFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CollectorStatus, JudgesTheAnswer) {
    const auto& c = GetParam();
    server.push_http_response({.status = c.status});
    auto routes = std::make_shared<RouteList>(std::vector<std::optional<ProxyEndpoint>>{std::nullopt});
    quelt_core::util::log::ScopedCapture logs("telemetry=warn");

    EXPECT_EQ(deliver(routes, url()), c.outcome);
    EXPECT_EQ(routes->marks, c.marks);

    const auto requests = server.http_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, telemetry::collector_path);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, telemetry::telemetry_batch_json("id", "0.104.66", std::vector{minimal_event()}));

    const auto events = logs.events();
    if (c.rejected_status.empty()) {
        EXPECT_TRUE(events.empty());
    } else {
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].target, "telemetry");
        EXPECT_EQ(events[0].message, "ingest rejected batch, dropping");
        ASSERT_NE(events[0].field("status"), nullptr);
        EXPECT_EQ(*events[0].field("status"), c.rejected_status);
    }
}

INSTANTIATE_TEST_SUITE_P(Telemetry, CollectorStatus, ::testing::ValuesIn(status_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectorFixture, FailingDirectRouteThenProxyDeliversAndMarksDirect) {
    auto proxy = quelt_test::ConnectProxy::start();
    ASSERT_TRUE(proxy) << proxy.error();
    server.push_http_response({.status = 503});
    server.push_http_response({.status = 200});
    auto routes = std::make_shared<RouteList>(std::vector<std::optional<ProxyEndpoint>>{
        std::nullopt, ProxyEndpoint{.address = "127.0.0.1:" + std::to_string(proxy->port())}});

    EXPECT_EQ(deliver(routes, url()), DeliveryOutcome::done);
    EXPECT_EQ(routes->marks, 1);
    EXPECT_EQ(server.http_requests().size(), 2U);
    EXPECT_EQ(proxy->tunnels_opened(), 1U);
}

TEST_F(CollectorFixture, RejectedProxyAddressKeepsBatchWithoutMarking) {
    auto routes = std::make_shared<RouteList>(
        std::vector<std::optional<ProxyEndpoint>>{ProxyEndpoint{.address = "ftp://127.0.0.1:1"}, std::nullopt});
    EXPECT_EQ(deliver(routes, url()), DeliveryOutcome::kept);
    EXPECT_EQ(routes->marks, 0);
    EXPECT_TRUE(server.http_requests().empty());
}

TEST_F(CollectorFixture, NoRouteAnswersKeepsBatchAndMarksOnce) {
    std::string closed;
    {
        auto gone = quelt_test::LoopbackServer::start({.tls = false});
        ASSERT_TRUE(gone);
        closed = "http://127.0.0.1:" + std::to_string(gone->port()) + "/telemetry/v1/events";
    }
    auto routes = std::make_shared<RouteList>(std::vector<std::optional<ProxyEndpoint>>{std::nullopt, std::nullopt});
    EXPECT_EQ(deliver(routes, closed), DeliveryOutcome::kept);
    EXPECT_EQ(routes->marks, 1);
}

}  // namespace
