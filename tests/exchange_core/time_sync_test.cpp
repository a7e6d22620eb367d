// Server-time offsets measured against scripted venues on a hand-driven
// clock: the choice among samples, the hourly refresh, the corrected time,
// and a real REST server-time request on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/runtime.h"
#include "exchange_core/http_proxied_client.h"
#include "exchange_core/time_sync.h"
#include "http_test_support.h"
#include "support/net/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using exchange_core::time_sync::Offset;
using exchange_core::time_sync::ServerTime;
using exchange_core::time_sync::ServerTimeProvider;
using exchange_core::time_sync::TimeProviderError;
using exchange_core::time_sync::TimeSync;
using exchange_core::time_sync::TimeSyncError;
using exchange_core_test::run_on;
using quelt_core::util::ManualClock;
using quelt_core::util::log::CapturedEvent;
using quelt_core::util::log::ScopedCapture;

constexpr auto target = "exchange_core::time_sync";
const quelt_core::util::SystemTime local_start{std::chrono::seconds(1'700'000'000)};

// One answer of the fake venue: its time relative to the local time when
// asked (or an absolute time), after `round_trip` has passed; or a failure.
struct Answer {
    Offset ahead{0};
    std::chrono::nanoseconds round_trip{0};
    std::optional<std::string> failure;
    std::optional<ServerTime> absolute;
};

Answer ahead(Offset by, std::chrono::nanoseconds round_trip = 0ns) { return Answer{by, round_trip, std::nullopt, std::nullopt}; }
Answer failing(std::string text = "boom") { return Answer{0ns, 0ns, std::move(text), std::nullopt}; }

// The venue's answers in order; past the end it fails.
struct Script {
    std::mutex mutex;
    std::vector<Answer> answers;
    std::size_t next = 0;
    std::atomic<int> calls{0};

    void add(std::vector<Answer> more) {
        std::lock_guard lock(mutex);
        answers.insert(answers.end(), more.begin(), more.end());
    }
};

boost::asio::awaitable<std::expected<ServerTime, TimeProviderError>> answer(std::shared_ptr<Script> script,
                                                                             std::shared_ptr<ManualClock> clock) {
    ++script->calls;
    std::optional<Answer> a;
    {
        std::lock_guard lock(script->mutex);
        if (script->next < script->answers.size()) a = script->answers[script->next++];
    }
    if (!a) a = failing("script ended");
    const auto asked_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock->system_now());
    clock->advance(a->round_trip);
    if (a->failure) co_return std::unexpected(TimeProviderError{*a->failure, "Venue(" + *a->failure + ")"});
    if (a->absolute) co_return *a->absolute;
    co_return ServerTime(asked_at.time_since_epoch()) + a->ahead;
}

ServerTimeProvider provider_of(std::shared_ptr<Script> script, std::shared_ptr<ManualClock> clock) {
    return [script, clock] { return answer(script, clock); };
}

std::vector<CapturedEvent> events_of(const ScopedCapture& capture) {
    std::vector<CapturedEvent> out;
    for (auto& e : capture.events())
        if (e.target == target) out.push_back(e);
    return out;
}

class TimeSyncTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.start()); }

    std::optional<std::expected<TimeSync, TimeSyncError>> start(std::vector<Answer> answers, std::uint64_t samples,
                                                                std::optional<quelt_core::util::Duration> interval) {
        script->add(std::move(answers));
        return run_on(runtime.executor(),
                      exchange_core::time_sync::time_sync_start(provider_of(script, clock), samples, interval, clock));
    }

    quelt_core::util::Runtime runtime{{.worker_threads = 2}};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(quelt_core::util::SteadyTime{}, local_start);
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

struct MeasureCase {
    std::string name;
    std::uint64_t samples;
    std::vector<Answer> answers;
    std::optional<Offset> offset;  // none: NoSuccessfulMeasurements
    // "attempt: error" of each warning, in order.
    std::vector<std::string> warnings;
};

std::vector<MeasureCase> measure_cases() {
    const std::string boom = "Time provider error: boom";
    return {
        {"no_samples_no_request", 0, {}, std::nullopt, {}},
        {"fourth_failure_then_success", 5,
         {failing(), failing(), failing(), failing(), ahead(7ms)}, Offset(7ms),
         {"1: " + boom, "2: " + boom, "3: " + boom, "4: " + boom}},
        {"every_attempt_fails", 3, {failing(), failing(), failing()}, std::nullopt,
         {"1: " + boom, "2: " + boom, "3: " + boom}},
        {"sub_millisecond_both_zero_earlier_wins", 2, {ahead(400us), ahead(-900us)}, Offset(400us), {}},
        {"sub_millisecond_reversed", 2, {ahead(-900us), ahead(400us)}, Offset(-900us), {}},
        {"equal_magnitudes_earlier_wins", 2, {ahead(-3ms), ahead(3ms)}, Offset(-3ms), {}},
        {"smallest_magnitude_wins", 3, {ahead(10ms), ahead(-2ms), ahead(5ms)}, Offset(-2ms), {}},
        {"half_round_trip_added", 1, {ahead(100ms, 40ms)}, Offset(80ms), {}},
        {"odd_nanosecond_round_trip", 1, {ahead(1ms, 3ns)}, Offset(1ms - 2ns), {}},
        {"unrepresentable_time_skipped", 2,
         {Answer{0ns, 2ns, std::nullopt, ServerTime::max()}, ahead(1ms)}, Offset(1ms),
         {"1: Time conversion error"}},
    };
}

class TimeSyncMeasure : public TimeSyncTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(TimeSyncMeasure, ChoosesTheOffsetNearestZero) {
    const auto& c = GetParam();
    ScopedCapture capture;
    script->add(c.answers);
    auto provider = std::make_shared<ServerTimeProvider>(provider_of(script, clock));
    auto got = run_on(runtime.executor(), exchange_core::time_sync::time_sync_measure(provider, c.samples, clock));
    ASSERT_TRUE(got);
    EXPECT_EQ(script->calls, static_cast<int>(c.samples));
    if (c.offset) {
        ASSERT_TRUE(got->has_value()) << got->error().to_string();
        EXPECT_EQ(**got, *c.offset);
    } else {
        ASSERT_FALSE(got->has_value());
        EXPECT_EQ(got->error().to_string(), "No successful time measurements obtained");
    }
    std::vector<std::string> warnings;
    for (const auto& e : events_of(capture)) {
        EXPECT_EQ(e.level, quelt_core::util::log::Level::warn);
        EXPECT_EQ(e.message, "Time measurement failed");
        warnings.push_back(fmt::format("{}: {}", e.field("attempt") ? *e.field("attempt") : "?",
                                       e.field("error") ? *e.field("error") : "?"));
    }
    EXPECT_EQ(warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Samples, TimeSyncMeasure, ::testing::ValuesIn(measure_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(TimeSyncErrorText, DisplayAndDebug) {
    const TimeSyncError none{TimeSyncError::NoSuccessfulMeasurements{}};
    const TimeSyncError provider{TimeSyncError::ProviderError{TimeProviderError{"HTTP request failed: x", "Http(x)"}}};
    const TimeSyncError conversion{TimeSyncError::TimeConversion{}};
    EXPECT_EQ(none.to_string(), "No successful time measurements obtained");
    EXPECT_EQ(none.debug_string(), "NoSuccessfulMeasurements");
    EXPECT_EQ(provider.to_string(), "Time provider error: HTTP request failed: x");
    EXPECT_EQ(provider.debug_string(), "ProviderError(Http(x))");
    EXPECT_EQ(conversion.to_string(), "Time conversion error");
    EXPECT_EQ(conversion.debug_string(), "TimeConversion");
}

struct NowCase {
    std::string name;
    std::chrono::nanoseconds local;  // since the epoch
    Offset offset;
    std::int64_t now_ms;
};

class TimeSyncNow : public ::testing::TestWithParam<NowCase> {};

TEST_P(TimeSyncNow, RoundsDown) {
    const auto& c = GetParam();
    quelt_core::util::Runtime runtime{{.worker_threads = 1}};
    ASSERT_TRUE(runtime.start());
    auto clock = std::make_shared<ManualClock>(quelt_core::util::SteadyTime{},
                                               quelt_core::util::SystemTime{std::chrono::duration_cast<quelt_core::util::SystemTime::duration>(c.local)});
    auto script = std::make_shared<Script>();
    script->add({ahead(c.offset)});
    auto sync = run_on(runtime.executor(),
                       exchange_core::time_sync::time_sync_start(provider_of(script, clock), 1, std::nullopt, clock));
    ASSERT_TRUE(sync && sync->has_value());
    EXPECT_EQ(exchange_core::time_sync::time_sync_now(**sync), c.now_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, TimeSyncNow,
    ::testing::Values(NowCase{"half_ms_behind", 1000ms, Offset(-500us), 999},
                      NowCase{"half_ms_ahead", 1000ms, Offset(500us), 1000},
                      NowCase{"before_epoch_rounds_toward_past", 1000ms, Offset(-1000500us), -1},
                      NowCase{"exact", 1234ms, Offset(0), 1234}),
    [](const auto& info) { return info.param.name; });

TEST_F(TimeSyncTest, FailedStartLeavesNothingRunning) {
    auto got = start({failing(), failing()}, 2, 1h);
    ASSERT_TRUE(got);
    ASSERT_FALSE(got->has_value());
    EXPECT_EQ(got->error().to_string(), "No successful time measurements obtained");
    EXPECT_FALSE(clock->wait_for_sleepers(1, 200ms));
}

TEST_F(TimeSyncTest, RefreshReplacesOffsetEachInterval) {
    ScopedCapture capture;
    auto got = start({ahead(5ms), ahead(6ms)}, 2, 1h);
    ASSERT_TRUE(got && got->has_value());
    TimeSync& sync = **got;
    EXPECT_EQ(sync.offset(), Offset(5ms));
    // The first tick is consumed at the start: nothing is asked before an hour.
    ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
    clock->advance(59min);
    ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
    EXPECT_EQ(script->calls, 2);

    script->add({ahead(-1500us), ahead(-2ms)});
    clock->advance(1min);
    ASSERT_TRUE(quelt_test::eventually([&] { return sync.offset() == Offset(-1500us); }));
    ASSERT_TRUE(quelt_test::eventually([&] { return !events_of(capture).empty(); }));
    const auto events = events_of(capture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, quelt_core::util::log::Level::info);
    EXPECT_EQ(events[0].message, "Time delta synced: -1ms");
    EXPECT_EQ(exchange_core::time_sync::time_sync_now(sync),
              std::chrono::duration_cast<std::chrono::milliseconds>((clock->system_now() - 1500us).time_since_epoch()).count());
}

TEST_F(TimeSyncTest, FailedRefreshKeepsTheOffset) {
    ScopedCapture capture;
    auto got = start({ahead(5ms)}, 5, 1h);
    ASSERT_TRUE(got && got->has_value());
    EXPECT_EQ(events_of(capture).size(), 4u);  // attempts 2 to 5 had no answer
    ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
    clock->advance(1h);
    ASSERT_TRUE(quelt_test::eventually([&] { return events_of(capture).size() >= 4u + 6u; }));
    const auto events = events_of(capture);
    ASSERT_EQ(events.size(), 10u);
    for (std::size_t i = 4; i < 9; ++i) {
        EXPECT_EQ(events[i].message, "Time measurement failed");
        EXPECT_EQ(*events[i].field("attempt"), std::to_string(i - 3));
    }
    EXPECT_EQ(events[9].level, quelt_core::util::log::Level::warn);
    EXPECT_EQ(events[9].message, "Failed to sync time delta: No successful time measurements obtained");
    EXPECT_EQ((*got)->offset(), Offset(5ms));
    // And the next hour tries again.
    ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
    script->add({ahead(9ms), ahead(9ms), ahead(9ms), ahead(9ms), ahead(9ms)});
    clock->advance(1h);
    ASSERT_TRUE(quelt_test::eventually([&] { return (*got)->offset() == Offset(9ms); }));
}

TEST_F(TimeSyncTest, DroppingStopsTheRefresh) {
    ScopedCapture capture;
    auto got = start({ahead(5ms)}, 1, 1h);
    ASSERT_TRUE(got && got->has_value());
    ASSERT_TRUE(clock->wait_for_sleepers(1, 5s));
    script->add({ahead(1ms), ahead(1ms), ahead(1ms)});
    got.reset();
    clock->advance(1h);
    clock->advance(1h);
    EXPECT_FALSE(quelt_test::eventually([&] { return script->calls > 1; }, 300ms));
    EXPECT_TRUE(events_of(capture).empty());
}

// The whole road: a venue's server-time request over the REST client.
TEST_F(TimeSyncTest, MeasuresAgainstLoopbackVenue) {
    auto server = quelt_test::LoopbackServer::start();
    ASSERT_TRUE(server) << server.error();
    const auto local_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock->system_now().time_since_epoch()).count();
    server->set_http_handler([local_ms](const quelt_test::HttpRequest&) {
        return quelt_test::HttpResponse{200, {}, fmt::format(R"({{"serverTime":{}}})", local_ms + 250)};
    });
    exchange_core::HttpClientOptions options;
    options.ca_pem = server->ca_pem();
    auto base = exchange_core::HttpClient::create(options);
    ASSERT_TRUE(base);
    auto rest = exchange_core::new_fixed_proxy_http_client(*base, std::nullopt);
    ASSERT_TRUE(rest);
    const std::string url = fmt::format("https://127.0.0.1:{}/api/v3/time", server->port());
    ServerTimeProvider provider = [client = *rest, url]() -> boost::asio::awaitable<std::expected<ServerTime, TimeProviderError>> {
        exchange_core::HttpRequest request;
        request.url = url;
        auto body = co_await exchange_core::http_send_request(client, std::move(request));
        if (!body) co_return std::unexpected(TimeProviderError::from(body.error()));
        const auto& doc = body->document();
        const auto at = doc.member(0, "serverTime");
        if (!at) co_return std::unexpected(TimeProviderError{"no serverTime", "NoServerTime"});
        co_return ServerTime(std::chrono::milliseconds(std::stoll(std::string(doc.nodes()[*at].text))));
    };
    auto got = run_on(runtime.executor(), exchange_core::time_sync::time_sync_start(
                                              provider, exchange_core::time_sync::default_samples, std::nullopt, clock));
    ASSERT_TRUE(got && got->has_value()) << (got && !got->has_value() ? got->error().to_string() : "");
    EXPECT_EQ(server->http_requests().size(), 5u);
    EXPECT_EQ((*got)->offset(), Offset(250ms));
    EXPECT_EQ(exchange_core::time_sync::time_sync_now(**got), local_ms + 250);
}

}  // namespace
