#include "core/util/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "core/util/async_test_support.h"
#include "core/util/message_queue.h"
#include "core/util/runtime.h"

namespace {

namespace asio = boost::asio;
using quelt_core::util::Runtime;
using quelt_core::util::RuntimeOptions;
using quelt_core::util::spawn_owned;
using quelt_core::util::spawn_with_result;
using quelt_core::util::TaskHandle;
using quelt_test::async_deadline;
using quelt_test::eventually;
using namespace std::chrono_literals;

// Waits an hour, reporting how the wait ended; only cancellation ends it
// within a test.
asio::awaitable<void> wait_an_hour(std::shared_ptr<std::promise<boost::system::error_code>> ended) {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
    const auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    ended->set_value(ec);
}

class TaskHandleTest : public ::testing::Test {
protected:
    quelt_test::PanicRecorder recorder_;
    Runtime runtime_{RuntimeOptions{.worker_threads = 2}};

    void SetUp() override { ASSERT_TRUE(runtime_.start()); }
};

TEST_F(TaskHandleTest, DestroyingHandleCancelsTimerWaitQuietly) {
    auto ended = std::make_shared<std::promise<boost::system::error_code>>();
    auto result = ended->get_future();
    {
        TaskHandle handle = spawn_owned(runtime_.make_strand(), wait_an_hour(ended));
        EXPECT_FALSE(handle.is_finished());
    }
    ASSERT_EQ(result.wait_for(async_deadline), std::future_status::ready);
    EXPECT_EQ(result.get(), asio::error::operation_aborted);
    EXPECT_TRUE(recorder_.panics().empty());
}

TEST_F(TaskHandleTest, CancelEndsTaskAndIsIdempotent) {
    auto ended = std::make_shared<std::promise<boost::system::error_code>>();
    auto handle = spawn_owned(runtime_.make_strand(), wait_an_hour(ended));
    handle.cancel();
    handle.cancel();
    ASSERT_TRUE(eventually([&] { return handle.is_finished(); }));
    EXPECT_EQ(ended->get_future().get(), asio::error::operation_aborted);
    handle.cancel();
}

TEST_F(TaskHandleTest, MoveAssignmentCancelsTheTaskReplaced) {
    auto first_ended = std::make_shared<std::promise<boost::system::error_code>>();
    auto second_ended = std::make_shared<std::promise<boost::system::error_code>>();
    auto first = first_ended->get_future();
    auto second = second_ended->get_future();

    auto handle = spawn_owned(runtime_.make_strand(), wait_an_hour(first_ended));
    handle = spawn_owned(runtime_.make_strand(), wait_an_hour(second_ended));
    ASSERT_EQ(first.wait_for(async_deadline), std::future_status::ready);
    EXPECT_EQ(first.get(), asio::error::operation_aborted);
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);

    TaskHandle moved = std::move(handle);
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    moved = TaskHandle{};
    ASSERT_EQ(second.wait_for(async_deadline), std::future_status::ready);
}

// How a task ends, and whether that is a bug the panic hook must hear of.
struct EndingCase {
    std::string_view name;
    std::function<asio::awaitable<void>()> task;
    bool cancel;
    std::string_view panic_start;  // empty: ends quietly

    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

asio::awaitable<void> returns() {
    co_return;
}

asio::awaitable<void> throws_runtime_error() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    throw std::runtime_error("task broke");
}

asio::awaitable<void> throws_other_system_error() {
    throw boost::system::system_error(asio::error::connection_reset, "read");
    co_return;
}

// Awaits without as_tuple, so cancellation arrives as an exception.
asio::awaitable<void> throwing_timer_wait() {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
    co_await timer.async_wait(asio::use_awaitable);
}

// Ignores the aborted wait; cancellation stops it at the next await.
asio::awaitable<void> awaits_again_after_cancel() {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
    std::ignore = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    throw std::logic_error("must not get past the second await");
}

const EndingCase ending_cases[] = {
    {"returns", returns, false, ""},
    {"throws", throws_runtime_error, false, "task broke"},
    {"throws_system_error_other_than_abort", throws_other_system_error, false,
     "read: Connection reset by peer"},
    {"cancelled_await_throws", throwing_timer_wait, true, ""},
    {"cancelled_then_awaits_again", awaits_again_after_cancel, true, ""},
};

class TaskEnding : public TaskHandleTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(TaskEnding, ReportsOnlyRealFailures) {
    const auto& c = GetParam();
    auto handle = spawn_owned(runtime_.make_strand(), c.task());
    if (c.cancel) handle.cancel();
    ASSERT_TRUE(eventually([&] { return handle.is_finished(); }));
    const auto panics = recorder_.panics();
    if (c.panic_start.empty()) {
        EXPECT_TRUE(panics.empty()) << panics.front().what;
    } else {
        ASSERT_EQ(panics.size(), 1u);
        EXPECT_TRUE(panics[0].what.starts_with(c.panic_start)) << panics[0].what;
        EXPECT_EQ(panics[0].where, "spawned task");
    }
}

INSTANTIATE_TEST_SUITE_P(Task, TaskEnding, ::testing::ValuesIn(ending_cases),
                         [](const auto& info) { return std::string(info.param.name); });

asio::awaitable<int> answer_after(std::chrono::milliseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    co_return 42;
}

TEST_F(TaskHandleTest, ResultReachesTheQueueAndWakesIt) {
    quelt_core::util::MessageQueue<int> queue;
    std::atomic<int> wakes{0};
    queue.set_waker([&] { ++wakes; });

    auto handle = spawn_with_result(runtime_.make_strand(), answer_after(0ms),
                                    [&queue](int value) { queue.push(value); });
    ASSERT_TRUE(eventually([&] { return wakes.load() == 1; }));
    EXPECT_EQ(queue.drain(), std::vector<int>{42});
}

TEST_F(TaskHandleTest, CancelledResultTaskDeliversNothing) {
    std::atomic<bool> delivered{false};
    auto handle =
        spawn_with_result(runtime_.make_strand(), answer_after(1h), [&](int) { delivered = true; });
    handle.cancel();
    ASSERT_TRUE(eventually([&] { return handle.is_finished(); }));
    EXPECT_FALSE(delivered.load());
    EXPECT_TRUE(recorder_.panics().empty());
}

// Owners drop their handles on many threads while the runtime shuts down;
// nothing may crash, hang or report.
TEST(TaskHandleStress, HandlesDroppedWhileRuntimeStops) {
    quelt_test::PanicRecorder recorder;
    for (int round = 0; round < 20; ++round) {
        auto runtime = std::make_unique<Runtime>(RuntimeOptions{.worker_threads = 4});
        ASSERT_TRUE(runtime->start());
        std::vector<quelt_core::util::Strand> strands;
        for (int s = 0; s < 8; ++s) strands.push_back(runtime->make_strand());

        constexpr int dropper_count = 4;
        constexpr int per_dropper = 100;
        std::vector<std::vector<TaskHandle>> handles(dropper_count);
        for (int d = 0; d < dropper_count; ++d) {
            for (int i = 0; i < per_dropper; ++i) {
                auto ended = std::make_shared<std::promise<boost::system::error_code>>();
                handles[d].push_back(spawn_owned(strands[(d * per_dropper + i) % strands.size()],
                                                 wait_an_hour(ended)));
            }
        }

        std::vector<std::thread> droppers;
        for (int d = 0; d < dropper_count; ++d) {
            droppers.emplace_back([&handles, d] {
                while (!handles[d].empty()) handles[d].pop_back();
            });
        }
        std::thread stopper([&] { runtime->stop(); });
        for (auto& t : droppers) t.join();
        stopper.join();
        strands.clear();
        runtime.reset();
    }
    EXPECT_TRUE(recorder.panics().empty());
}

}  // namespace
