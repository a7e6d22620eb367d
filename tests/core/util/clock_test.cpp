#include "core/util/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "core/util/async_test_support.h"
#include "core/util/runtime.h"
#include "core/util/task.h"

namespace {

namespace asio = boost::asio;
using quelt_core::util::Clock;
using quelt_core::util::Duration;
using quelt_core::util::ManualClock;
using quelt_core::util::Runtime;
using quelt_core::util::RuntimeOptions;
using quelt_core::util::ScriptedRandomSource;
using quelt_core::util::SteadyTime;
using quelt_core::util::SystemTime;
using quelt_core::util::TaskHandle;
using quelt_test::async_deadline;
using namespace std::chrono_literals;

TEST(ManualClock, AdvanceMovesBothTimes) {
    const SteadyTime steady_start{100s};
    const SystemTime system_start{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}};
    ManualClock clock(steady_start, system_start);
    EXPECT_EQ(clock.steady_now(), steady_start);
    EXPECT_EQ(clock.system_now(), system_start);
    clock.advance(1500ms);
    EXPECT_EQ(clock.steady_now(), steady_start + 1500ms);
    EXPECT_EQ(clock.system_now(), system_start + 1500ms);
}

// A task sleeping on a clock reports how its sleep ended.
asio::awaitable<void> sleep_and_report(const Clock& clock, Duration duration,
                                       std::shared_ptr<std::promise<bool>> ended) {
    ended->set_value(co_await quelt_core::util::sleep_for(clock, duration));
}

class ManualSleep : public ::testing::Test {
protected:
    quelt_test::PanicRecorder recorder_;
    Runtime runtime_{RuntimeOptions{.worker_threads = 2}};
    ManualClock clock_;

    void SetUp() override { ASSERT_TRUE(runtime_.start()); }

    struct Sleeper {
        TaskHandle handle;
        std::future<bool> ended;
    };

    Sleeper sleep(Duration duration) {
        auto ended = std::make_shared<std::promise<bool>>();
        auto future = ended->get_future();
        return {quelt_core::util::spawn_owned(runtime_.make_strand(),
                                              sleep_and_report(clock_, duration, ended)),
                std::move(future)};
    }
};

TEST_F(ManualSleep, WakesOnlyWhenDeadlineIsReached) {
    auto short_sleep = sleep(10s);
    auto long_sleep = sleep(30s);
    ASSERT_TRUE(clock_.wait_for_sleepers(2, async_deadline));

    clock_.advance(9s);
    EXPECT_EQ(short_sleep.ended.wait_for(20ms), std::future_status::timeout);
    clock_.advance(1s);
    ASSERT_EQ(short_sleep.ended.wait_for(async_deadline), std::future_status::ready);
    EXPECT_TRUE(short_sleep.ended.get());
    EXPECT_EQ(long_sleep.ended.wait_for(20ms), std::future_status::timeout);

    clock_.advance(1h);
    ASSERT_EQ(long_sleep.ended.wait_for(async_deadline), std::future_status::ready);
    EXPECT_TRUE(long_sleep.ended.get());
}

TEST_F(ManualSleep, NonPositiveDurationDoesNotWait) {
    for (const Duration d : {Duration::zero(), Duration(-5s)}) {
        auto s = sleep(d);
        ASSERT_EQ(s.ended.wait_for(async_deadline), std::future_status::ready);
        EXPECT_TRUE(s.ended.get());
    }
}

TEST_F(ManualSleep, CancelledSleepEndsFalseAndQuietly) {
    auto s = sleep(10s);
    ASSERT_TRUE(clock_.wait_for_sleepers(1, async_deadline));
    s.handle.cancel();
    ASSERT_EQ(s.ended.wait_for(async_deadline), std::future_status::ready);
    EXPECT_FALSE(s.ended.get());
    // A cancelled sleeper no longer counts as waiting.
    EXPECT_FALSE(clock_.wait_for_sleepers(1, 0ms));
    clock_.advance(1h);
    EXPECT_TRUE(recorder_.panics().empty());
}

// Advancing from another thread in the very moment sleepers start must not
// lose a wake: a lost one leaves its sleeper asleep however far time moves.
TEST_F(ManualSleep, AdvanceRacingSleepersWakesEveryOne) {
    std::vector<Sleeper> sleepers;
    for (int i = 0; i < 200; ++i) sleepers.push_back(sleep(1s));
    for (auto& s : sleepers) {
        ASSERT_TRUE(quelt_test::eventually([&] {
            clock_.advance(100ms);
            return s.ended.wait_for(0s) == std::future_status::ready;
        }));
        EXPECT_TRUE(s.ended.get());
    }
}

TEST(RealClock, SleepsAndIsCancellable) {
    quelt_test::PanicRecorder recorder;
    Runtime runtime(RuntimeOptions{.worker_threads = 1});
    ASSERT_TRUE(runtime.start());
    const auto& clock = quelt_core::util::real_clock();

    auto short_ended = std::make_shared<std::promise<bool>>();
    auto short_future = short_ended->get_future();
    const auto started = clock.steady_now();
    auto short_task = quelt_core::util::spawn_owned(runtime.make_strand(),
                                                    sleep_and_report(clock, 20ms, short_ended));
    ASSERT_EQ(short_future.wait_for(async_deadline), std::future_status::ready);
    EXPECT_TRUE(short_future.get());
    EXPECT_GE(clock.steady_now() - started, 20ms);

    auto long_ended = std::make_shared<std::promise<bool>>();
    auto long_future = long_ended->get_future();
    {
        auto long_task = quelt_core::util::spawn_owned(runtime.make_strand(),
                                                       sleep_and_report(clock, 1h, long_ended));
    }
    ASSERT_EQ(long_future.wait_for(async_deadline), std::future_status::ready);
    EXPECT_FALSE(long_future.get());
}

TEST(ScriptedRandomSource, ReplaysScriptAndMapsRanges) {
    ScriptedRandomSource random({0.0, 0.5, 0.25});
    EXPECT_EQ(random.next_unit(), 0.0);
    EXPECT_EQ(random.next_in(10.0, 20.0), 15.0);
    EXPECT_EQ(random.next_in(-4.0, 4.0), -2.0);
    EXPECT_EQ(random.next_unit(), 0.0);  // starts over

    ScriptedRandomSource empty({});
    EXPECT_EQ(empty.next_in(3.0, 9.0), 3.0);
}

TEST(RealRandomSource, StaysInUnitInterval) {
    auto& random = quelt_core::util::real_random();
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const double v = random.next_unit();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Not a constant in disguise.
    EXPECT_LT(low, 0.1);
    EXPECT_GT(high, 0.9);
}

}  // namespace
