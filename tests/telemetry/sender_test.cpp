// tests/telemetry/sender_test.cpp
#include "telemetry/sender.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/async_test_support.h"
#include "core/util/clock.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "telemetry/numbered_events.h"
#include "telemetry/panic_record.h"
#include "telemetry/spool.h"
#include "telemetry/temp_folder.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono;
using quelt_test::eventually;
using telemetry::DeliveryOutcome;
using telemetry::Level;
using telemetry::TelemetryEvent;
using telemetry_test::numbered;
using telemetry_test::numbered_range;
using telemetry_test::read_bytes;
using telemetry_test::TempFolder;
using telemetry_test::write_bytes;

// Every batch offered, answered with a fixed outcome.
struct Collector {
    std::mutex mutex;
    std::vector<std::vector<TelemetryEvent>> batches;
    DeliveryOutcome outcome = DeliveryOutcome::done;

    std::size_t count() {
        std::lock_guard lock(mutex);
        return batches.size();
    }
};

asio::awaitable<DeliveryOutcome> collect(std::shared_ptr<Collector> collector, std::vector<TelemetryEvent> batch) {
    std::lock_guard lock(collector->mutex);
    collector->batches.push_back(std::move(batch));
    co_return collector->outcome;
}

telemetry::DeliverBatch deliver_to(std::shared_ptr<Collector> collector) {
    return [collector](std::span<const TelemetryEvent> batch) {
        return collect(collector, std::vector<TelemetryEvent>(batch.begin(), batch.end()));
    };
}

struct SenderPass : ::testing::Test {
    TempFolder folder;
    std::filesystem::path spool = folder.path() / "data" / "telemetry_pending.msgpack";
    std::atomic<bool> enabled{true};
    telemetry::TelemetryState state;
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();

    void run_pass(std::optional<std::filesystem::path> path, telemetry::DeliverBatch deliver) {
        asio::io_context io;
        std::exception_ptr failure;
        asio::co_spawn(io, telemetry::run_telemetry_pass(state, enabled, std::move(path), std::move(deliver)),
                       [&](std::exception_ptr e) { failure = e; });
        io.run();
        if (failure) std::rethrow_exception(failure);
    }
    void run_pass(std::optional<std::filesystem::path> path) { run_pass(std::move(path), deliver_to(collector)); }
    void run_pass() { run_pass(spool); }
    void queue(const std::vector<TelemetryEvent>& events) {
        for (const auto& e : events) state.should_report(e);
    }
};

TEST_F(SenderPass, DeliveredBatchLeavesTheNewerEventsSpooled) {
    ASSERT_TRUE(telemetry::save_pending_events(spool, numbered_range(0, 400)));
    queue(numbered_range(400, 50));
    run_pass();
    ASSERT_EQ(collector->count(), 1U);
    EXPECT_EQ(collector->batches[0], numbered_range(0, 200));
    EXPECT_EQ(telemetry::load_pending_events(spool), numbered_range(200, 250));
    EXPECT_EQ(state.size(), 0U);

    run_pass();
    ASSERT_EQ(collector->count(), 2U);
    EXPECT_EQ(collector->batches[1], numbered_range(200, 200));
}

TEST_F(SenderPass, KeptBatchStaysWholeAndIsOfferedFirstAgain) {
    collector->outcome = DeliveryOutcome::kept;
    queue(numbered_range(0, 250));
    run_pass();
    EXPECT_EQ(telemetry::load_pending_events(spool), numbered_range(0, 250));
    queue(numbered_range(250, 1));
    run_pass();
    ASSERT_EQ(collector->count(), 2U);
    EXPECT_EQ(collector->batches[1], numbered_range(0, 200));
    EXPECT_EQ(telemetry::load_pending_events(spool), numbered_range(0, 251));
}

TEST_F(SenderPass, SpoolAndQueueOver2000KeepTheNewest) {
    collector->outcome = DeliveryOutcome::kept;
    ASSERT_TRUE(telemetry::save_pending_events(spool, numbered_range(0, 2000)));
    queue(numbered_range(2000, 500));
    run_pass();
    EXPECT_EQ(collector->batches.at(0).front(), numbered(500));
    EXPECT_EQ(telemetry::load_pending_events(spool), numbered_range(500, 2000));
}

TEST_F(SenderPass, NothingPendingOffersNothingAndLeavesGarbageAlone) {
    write_bytes(spool, "garbage");
    run_pass();
    EXPECT_EQ(collector->count(), 0U);
    EXPECT_EQ(read_bytes(spool), "garbage");
}

TEST_F(SenderPass, GarbageSpoolIsReplacedOnceNewEventsAreDelivered) {
    write_bytes(spool, "garbage");
    queue(numbered_range(0, 3));
    run_pass();
    ASSERT_EQ(collector->count(), 1U);
    EXPECT_EQ(collector->batches[0], numbered_range(0, 3));
    EXPECT_FALSE(std::filesystem::exists(spool));
}

TEST_F(SenderPass, SwitchOffEmptiesQueueAndDeletesSpool) {
    ASSERT_TRUE(telemetry::save_pending_events(spool, numbered_range(0, 5)));
    queue(numbered_range(5, 5));
    enabled = false;
    run_pass();
    EXPECT_EQ(collector->count(), 0U);
    EXPECT_EQ(state.size(), 0U);
    EXPECT_FALSE(std::filesystem::exists(spool));
}

TEST_F(SenderPass, WithoutSpoolPathOneBatchIsSentAndTheRestLost) {
    queue(numbered_range(0, 300));
    run_pass(std::nullopt);
    ASSERT_EQ(collector->count(), 1U);
    EXPECT_EQ(collector->batches[0].size(), telemetry::max_batch_events);
    EXPECT_FALSE(std::filesystem::exists(spool));
    run_pass(std::nullopt);
    EXPECT_EQ(collector->count(), 1U);
}

asio::awaitable<DeliveryOutcome> answer_after(std::function<void()> meanwhile, DeliveryOutcome outcome) {
    meanwhile();
    co_return outcome;
}

struct PanicWhileSendingCase {
    std::string_view name;
    int spooled;  // events 0 .. spooled - 1 in the file
    int queued;   // the events after them in the queue
    DeliveryOutcome outcome;
    std::vector<TelemetryEvent> after_pass;  // without the panic, which comes last
};

std::vector<PanicWhileSendingCase> panic_while_sending_cases() {
    return {
        {"delivered", 250, 10, DeliveryOutcome::done, numbered_range(200, 60)},
        {"kept", 250, 10, DeliveryOutcome::kept, numbered_range(0, 260)},
        // The panic pushed the oldest event of the batch out of the full
        // spool: the other 199 must still leave, and nothing else.
        {"delivered_after_the_panic_dropped_the_oldest", 2000, 0, DeliveryOutcome::done, numbered_range(200, 1800)},
    };
}

class SenderPanicWhileSending : public SenderPass, public ::testing::WithParamInterface<PanicWhileSendingCase> {};

// A panic on another thread while a batch is away: the process ends with
// what the file holds then, and the pass must not overwrite the panic.
TEST_P(SenderPanicWhileSending, NeitherTheDrainedEventsNorThePanicAreLost) {
    const auto& c = GetParam();
    ASSERT_TRUE(telemetry::save_pending_events(spool, numbered_range(0, c.spooled)));
    queue(numbered_range(c.spooled, c.queued));
    auto panic = numbered(100000);
    panic.level = Level::PANIC;
    std::vector<TelemetryEvent> at_exit;
    run_pass(spool, [&](std::span<const TelemetryEvent>) {
        return answer_after(
            [&] {
                telemetry::record_panic(state, enabled, spool, panic);
                at_exit = telemetry::load_pending_events(spool);
            },
            c.outcome);
    });

    auto expected_at_exit = numbered_range(0, c.spooled + c.queued);
    telemetry::merge_pending(expected_at_exit, {panic});
    EXPECT_EQ(at_exit, expected_at_exit);
    auto expected_after = c.after_pass;
    expected_after.push_back(panic);
    EXPECT_EQ(telemetry::load_pending_events(spool), expected_after);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, SenderPanicWhileSending, ::testing::ValuesIn(panic_while_sending_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetrySender, FirstPassAtOnceThenEveryPeriod) {
    quelt_core::util::Runtime runtime{quelt_core::util::RuntimeOptions{.worker_threads = 1}};
    ASSERT_TRUE(runtime.start());
    quelt_core::util::ManualClock clock;
    telemetry::TelemetryState state;
    std::atomic<bool> enabled{true};
    auto collector = std::make_shared<Collector>();
    state.should_report(numbered(0));

    auto handle = quelt_core::util::spawn_owned(
        runtime.make_strand(),
        telemetry::run_telemetry_sender(deliver_to(collector), clock, state, enabled,
                                        [] { return std::optional<std::filesystem::path>{}; }));
    ASSERT_TRUE(clock.wait_for_sleepers(1, 10s));
    EXPECT_EQ(collector->count(), 1U);

    state.should_report(numbered(1));
    clock.advance(29s);
    ASSERT_TRUE(clock.wait_for_sleepers(1, 10s));
    EXPECT_EQ(collector->count(), 1U);

    clock.advance(1s);
    (void)eventually([&] { return collector->count() >= 2; });
    ASSERT_EQ(collector->count(), 2U);
    EXPECT_EQ(collector->batches[1], std::vector<TelemetryEvent>{numbered(1)});
    // The task holds the clock and the queue by reference: they must outlive it.
    handle.cancel();
    (void)eventually([&] { return handle.is_finished(); });
    EXPECT_TRUE(handle.is_finished());
}

// A delivery that takes clock time: the n-th call advances the clock by
// the n-th duration.
asio::awaitable<DeliveryOutcome> slow_delivery(std::shared_ptr<Collector> collector,
                                               quelt_core::util::ManualClock* clock, std::vector<seconds> takes) {
    std::size_t call = 0;
    {
        std::lock_guard lock(collector->mutex);
        call = collector->batches.size();
        collector->batches.emplace_back();
    }
    if (call < takes.size()) clock->advance(takes[call]);
    co_return DeliveryOutcome::kept;
}

TEST(TelemetrySender, SlowPassesKeepTheBeatWithoutBursts) {
    TempFolder folder;
    quelt_core::util::Runtime runtime{quelt_core::util::RuntimeOptions{.worker_threads = 1}};
    ASSERT_TRUE(runtime.start());
    quelt_core::util::ManualClock clock;
    telemetry::TelemetryState state;
    std::atomic<bool> enabled{true};
    auto collector = std::make_shared<Collector>();
    // Kept events stay in the spool, so every pass has something to offer.
    state.should_report(numbered(0));
    const auto spool = folder.path() / "telemetry_pending.msgpack";
    telemetry::DeliverBatch deliver = [collector, &clock](std::span<const TelemetryEvent>) {
        return slow_delivery(collector, &clock, {40s, 10s});
    };

    auto handle = quelt_core::util::spawn_owned(
        runtime.make_strand(), telemetry::run_telemetry_sender(deliver, clock, state, enabled, [spool] {
            return std::optional<std::filesystem::path>(spool);
        }));
    // The first pass overran its next tick: the second followed at once and
    // took 10 s, so the third is due 20 s later, not 30.
    ASSERT_TRUE(clock.wait_for_sleepers(1, 10s));
    EXPECT_EQ(collector->count(), 2U);
    clock.advance(19s);
    ASSERT_TRUE(clock.wait_for_sleepers(1, 10s));
    EXPECT_EQ(collector->count(), 2U);
    clock.advance(1s);
    (void)eventually([&] { return collector->count() >= 3; });
    EXPECT_EQ(collector->count(), 3U);

    handle.cancel();
    (void)eventually([&] { return handle.is_finished(); });
    EXPECT_TRUE(handle.is_finished());
}

TEST(TelemetrySender, ServiceTaskRunsUntilCancelled) {
    quelt_core::util::Runtime runtime{quelt_core::util::RuntimeOptions{.worker_threads = 1}};
    ASSERT_TRUE(runtime.start());
    (void)telemetry::drain_telemetry_queue();
    auto handle = quelt_core::util::spawn_owned(
        runtime.make_strand(),
        telemetry::run_telemetry_sender(std::make_shared<exchange_core::FixedProxyProvider>()));
    EXPECT_FALSE(handle.is_finished());
    handle.cancel();
    (void)eventually([&] { return handle.is_finished(); });
    EXPECT_TRUE(handle.is_finished());
}

}  // namespace
