#include "core/util/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using quelt_core::util::MessageQueue;

TEST(MessageQueue, DrainsInPushOrderAndLeavesItEmpty) {
    MessageQueue<std::string> queue;
    EXPECT_TRUE(queue.drain().empty());
    queue.push("a");
    queue.push("b");
    EXPECT_EQ(queue.drain(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(queue.drain().empty());
}

TEST(MessageQueue, WakesOncePerBurstUntilDrained) {
    MessageQueue<int> queue;
    int wakes = 0;
    queue.push(0);  // no waker yet: queued silently
    queue.set_waker([&] { ++wakes; });
    queue.push(1);  // the queue already held one: the interface has a wake due
    EXPECT_EQ(wakes, 0);
    EXPECT_EQ(queue.drain().size(), 2u);

    queue.push(2);
    queue.push(3);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(queue.drain(), (std::vector<int>{2, 3}));
    queue.push(4);
    EXPECT_EQ(wakes, 2);

    queue.set_waker(nullptr);
    std::ignore = queue.drain();
    queue.push(5);
    EXPECT_EQ(wakes, 2);
}

TEST(MessageQueue, WakerMayDrainWithoutDeadlock) {
    MessageQueue<int> queue;
    std::vector<int> seen;
    queue.set_waker([&] {
        for (int v : queue.drain()) seen.push_back(v);
    });
    queue.push(7);
    queue.push(8);
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
}

// Producers on many threads, the interface draining meanwhile: nothing is
// lost or duplicated, each producer's order holds, and every message left
// behind after the last wake is still there to drain.
TEST(MessageQueue, ConcurrentProducersKeepEveryMessageInOrder) {
    constexpr int producers = 4;
    constexpr int per_producer = 20000;
    MessageQueue<std::pair<int, int>> queue;
    std::atomic<int> wakes{0};
    queue.set_waker([&] { ++wakes; });

    std::atomic<bool> done{false};
    std::vector<int> next(producers, 0);
    bool ordered = true;
    auto take = [&] {
        for (auto [p, i] : queue.drain()) {
            ordered = ordered && i == next[p];
            next[p] = i + 1;
        }
    };
    std::thread consumer([&] {
        while (!done.load()) take();
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < per_producer; ++i) queue.push({p, i});
        });
    }
    for (auto& t : threads) t.join();
    done = true;
    consumer.join();
    take();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(next, std::vector<int>(producers, per_producer));
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), producers * per_producer);
}

}  // namespace
