#include "core/util/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <ostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/util/async_test_support.h"

namespace {

namespace asio = boost::asio;
using quelt_core::util::Runtime;
using quelt_core::util::RuntimeOptions;
using quelt_test::async_deadline;
using namespace std::chrono_literals;

TEST(Runtime, RunsHandlersOnEveryWorkerAtOnce) {
    constexpr std::size_t workers = 4;
    Runtime runtime(RuntimeOptions{.worker_threads = workers});
    ASSERT_TRUE(runtime.start());
    EXPECT_EQ(runtime.worker_count(), workers);

    // Each handler holds its thread until all have arrived: fewer threads
    // than asked for would never get there.
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t count = 0;
    std::atomic<std::size_t> met{0};
    for (std::size_t i = 0; i < workers; ++i) {
        asio::post(runtime.executor(), [&] {
            std::unique_lock lock(mutex);
            ++count;
            arrived.notify_all();
            if (arrived.wait_for(lock, async_deadline, [&] { return count == workers; })) ++met;
        });
    }
    EXPECT_TRUE(quelt_test::eventually([&] { return met.load() == workers; }));
}

TEST(Runtime, DefaultsToOneWorkerPerProcessor) {
    Runtime runtime;
    EXPECT_EQ(runtime.worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(Runtime, StartTwiceKeepsOnePool) {
    Runtime runtime(RuntimeOptions{.worker_threads = 2});
    ASSERT_TRUE(runtime.start());
    ASSERT_TRUE(runtime.start());
    std::promise<void> ran;
    asio::post(runtime.executor(), [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(async_deadline), std::future_status::ready);
}

TEST(Runtime, StrandRunsOneHandlerAtATime) {
    Runtime runtime(RuntimeOptions{.worker_threads = 4});
    ASSERT_TRUE(runtime.start());
    auto strand = runtime.make_strand();

    constexpr int per_thread = 5000;
    int unguarded = 0;  // safe only because the strand serialises
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                asio::post(strand, [&] {
                    ++unguarded;
                    ++done;
                });
            }
        });
    }
    for (auto& p : posters) p.join();
    ASSERT_TRUE(quelt_test::eventually([&] { return done.load() == 4 * per_thread; }));
    std::promise<int> seen;
    asio::post(strand, [&] { seen.set_value(unguarded); });
    EXPECT_EQ(seen.get_future().get(), 4 * per_thread);
}

TEST(Runtime, BlockingPoolRunsBesideBusyWorkers) {
    Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime.start());

    // The only worker waits for blocking work: run on the workers, that work
    // could never start.
    std::promise<bool> outcome;
    asio::post(runtime.executor(), [&] {
        std::promise<void> written;
        auto future = written.get_future();
        asio::post(runtime.blocking_executor(), [&] { written.set_value(); });
        outcome.set_value(future.wait_for(async_deadline) == std::future_status::ready);
    });
    EXPECT_TRUE(outcome.get_future().get());
}

struct EscapeCase {
    std::string_view name;
    bool blocking;
    std::string_view where;

    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

constexpr EscapeCase escape_cases[] = {
    {"worker", false, "runtime worker"},
    {"blocking_pool", true, "blocking pool"},
};

class RuntimeEscapingException : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RuntimeEscapingException, ReachesHookAndThreadGoesOn) {
    const auto& c = GetParam();
    quelt_test::PanicRecorder recorder;
    Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime.start());
    auto executor = c.blocking ? runtime.blocking_executor() : runtime.executor();

    asio::post(executor, [] { throw std::runtime_error("handler broke"); });
    ASSERT_TRUE(recorder.wait_for(1));
    const auto panics = recorder.panics();
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_EQ(panics[0].what, "handler broke");
    EXPECT_EQ(panics[0].where, c.where);

    // The only thread of that pool must still be running.
    std::promise<void> ran;
    asio::post(executor, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(async_deadline), std::future_status::ready);
}

INSTANTIATE_TEST_SUITE_P(Runtime, RuntimeEscapingException, ::testing::ValuesIn(escape_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Runtime, DestroyingWithPendingWorkEndsPromptly) {
    std::promise<void> waiting;
    auto runtime = std::make_unique<Runtime>(RuntimeOptions{.worker_threads = 2});
    ASSERT_TRUE(runtime->start());
    auto timer = std::make_shared<asio::steady_timer>(runtime->executor(), 1h);
    asio::post(runtime->executor(), [&, timer] {
        timer->async_wait([timer](auto) {});
        waiting.set_value();
    });
    ASSERT_EQ(waiting.get_future().wait_for(async_deadline), std::future_status::ready);
    timer.reset();

    // The work guard alone must not keep the workers alive past this. The
    // destructor runs on a thread of its own so that a hang fails here, by
    // the deadline, rather than holding the binary until ctest kills it.
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    std::thread destroyer([runtime = std::move(runtime), destroyed = std::move(destroyed)]() mutable {
        runtime.reset();
        destroyed.set_value();
    });
    if (done.wait_for(async_deadline) != std::future_status::ready) {
        // Still inside the destructor: left to the end of the process.
        destroyer.detach();
        FAIL() << "destroying a runtime with pending work did not end within "
               << std::chrono::duration_cast<std::chrono::seconds>(async_deadline).count() << " s";
    }
    destroyer.join();
}

TEST(Runtime, StopThenJoinReturnsAndDropsQueuedWork) {
    Runtime runtime(RuntimeOptions{.worker_threads = 1});
    ASSERT_TRUE(runtime.start());
    runtime.stop();
    runtime.join();
    std::atomic<bool> ran{false};
    asio::post(runtime.executor(), [&] { ran = true; });
    runtime.join();
    EXPECT_FALSE(ran.load());
}

}  // namespace
