#include "core/util/data_changed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using quelt_core::util::DataChangedSignal;
using quelt_core::util::Waker;
using namespace std::chrono_literals;

void count_wake(void* context) {
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

Waker counting_waker(std::atomic<int>& count) {
    return Waker{&count_wake, &count};
}

TEST(DataChangedSignal, ThousandRaisesBetweenTicksWakeOnce) {
    DataChangedSignal signal;
    std::atomic<int> wakes{0};
    signal.register_waker(counting_waker(wakes));

    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([&] {
            for (int i = 0; i < 250; ++i) signal.wake_once();
        });
    }
    for (auto& t : tasks) t.join();

    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(signal.take());
    EXPECT_FALSE(signal.take());
}

TEST(DataChangedSignal, RaiseBeforeAnyRegistrationOnlySetsFlag) {
    DataChangedSignal signal;
    signal.wake_once();
    std::atomic<int> wakes{0};
    signal.register_waker(counting_waker(wakes));
    EXPECT_EQ(wakes.load(), 0);
    // While the flag is up a tick is due anyway: raising again wakes nobody.
    signal.wake_once();
    EXPECT_EQ(wakes.load(), 0);
    // The tick stream's first poll finds the flag.
    EXPECT_TRUE(signal.take());
}

TEST(DataChangedSignal, RaiseAfterClearCausesNextTick) {
    DataChangedSignal signal;
    std::atomic<int> wakes{0};
    signal.register_waker(counting_waker(wakes));
    signal.wake_once();
    ASSERT_EQ(wakes.load(), 1);
    ASSERT_TRUE(signal.take());

    // The wake consumed the registration: a raise now only sets the flag...
    signal.wake_once();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(signal.take());

    // ...until the tick stream registers again.
    signal.register_waker(counting_waker(wakes));
    signal.wake_once();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_TRUE(signal.take());
}

TEST(DataChangedSignal, ReRegisteringReplacesTheWaker) {
    DataChangedSignal signal;
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    signal.register_waker(counting_waker(first));
    signal.register_waker(counting_waker(first));
    signal.register_waker(counting_waker(second));
    signal.wake_once();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1);
}

TEST(DataChangedSignal, ProcessSignalBehindWakeUiOnce) {
    auto& signal = quelt_core::util::data_changed_signal();
    std::ignore = signal.take();
    std::atomic<int> wakes{0};
    signal.register_waker(counting_waker(wakes));
    quelt_core::util::wake_ui_once();
    quelt_core::util::wake_ui_once();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(signal.take());
}

// The tick stream polls as the interface does (take; register; take again;
// else sleep until woken) while tasks on other threads keep changing state
// and raising. A raise that lands while a wake holds the slot must make the
// registration wake itself; lost, it leaves the tick stream asleep with
// changes it never sees, and the wait below times out.
TEST(DataChangedSignal, RaiseRacingRegistrationIsNeverLost) {
    constexpr int producers = 3;
    constexpr int changes_each = 50000;
    DataChangedSignal signal;
    std::counting_semaphore<> woken(0);
    Waker waker{[](void* s) { static_cast<std::counting_semaphore<>*>(s)->release(); }, &woken};

    std::atomic<int> changes{0};
    std::vector<std::thread> tasks;
    for (int p = 0; p < producers; ++p) {
        tasks.emplace_back([&, p] {
            // Uneven pauses between raises keep the tick stream going
            // back to registration, where the races are.
            std::minstd_rand pause(static_cast<unsigned>(p + 1));
            for (int i = 0; i < changes_each; ++i) {
                changes.fetch_add(1);
                signal.wake_once();
                for (auto spin = pause() % 64; spin > 0; --spin) {
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
            }
        });
    }

    int seen = 0;
    bool lost = false;
    while (seen < producers * changes_each) {
        if (signal.take()) {
            seen = changes.load();
            continue;
        }
        signal.register_waker(waker);
        if (signal.take()) {
            seen = changes.load();
            continue;
        }
        if (!woken.try_acquire_for(5s)) {
            lost = changes.load() != seen;
            break;
        }
    }
    for (auto& t : tasks) t.join();
    EXPECT_FALSE(lost) << "seen " << seen << " of " << changes.load();
    EXPECT_EQ(seen, producers * changes_each);
}

}  // namespace
