#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace quelt_core::util {

using SteadyTime = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// The time source of timers and back-off. Code that waits takes a Clock so
// that its tests drive time by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual SteadyTime steady_now() const = 0;
    [[nodiscard]] virtual SystemTime system_now() const = 0;

    // Waits `duration` of this clock's time on the awaiting coroutine's
    // executor. True when the time has passed; false when the coroutine's
    // cancellation ended the wait first (a coroutine cancelled before it
    // got here gets operation_aborted instead, as at any other await).
    [[nodiscard]] virtual boost::asio::awaitable<bool> sleep_for(Duration duration) const = 0;
};

// The operating system's clocks and timers.
class RealClock final : public Clock {
public:
    [[nodiscard]] SteadyTime steady_now() const override;
    [[nodiscard]] SystemTime system_now() const override;
    [[nodiscard]] boost::asio::awaitable<bool> sleep_for(Duration duration) const override;
};

// The process's real clock, for code not under test.
[[nodiscard]] const Clock& real_clock();

// Time that moves only when a test advances it. Sleepers wake once the
// steady time reaches their deadline; a sleep holds the clock's state, so it
// may outlive the ManualClock object itself.
class ManualClock final : public Clock {
public:
    explicit ManualClock(SteadyTime steady_start = SteadyTime{},
                         SystemTime system_start = SystemTime{});

    [[nodiscard]] SteadyTime steady_now() const override;
    [[nodiscard]] SystemTime system_now() const override;
    [[nodiscard]] boost::asio::awaitable<bool> sleep_for(Duration duration) const override;

    // Moves both times forward and wakes every sleeper whose deadline has
    // come. Any thread.
    void advance(Duration duration);

    // Waits (really, up to `timeout`) until at least `count` sleepers wait,
    // so a test advances only once its task is asleep. False on timeout.
    [[nodiscard]] bool wait_for_sleepers(std::size_t count,
                                         std::chrono::milliseconds timeout) const;

private:
    struct State;
    static boost::asio::awaitable<bool> sleep_on(std::shared_ptr<State> state, Duration duration);

    std::shared_ptr<State> state_;
};

// Waits `duration` of `clock`'s time; see Clock::sleep_for.
[[nodiscard]] inline boost::asio::awaitable<bool> sleep_for(const Clock& clock, Duration duration) {
    return clock.sleep_for(duration);
}

// Random numbers for jitter, injectable so that back-off is testable.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A value in [0, 1).
    [[nodiscard]] virtual double next_unit() = 0;

    // A value in [low, high), drawn through next_unit.
    [[nodiscard]] double next_in(double low, double high) {
        return low + (high - low) * next_unit();
    }
};

// A 64-bit Mersenne Twister seeded from std::random_device; thread-safe.
class RealRandomSource final : public RandomSource {
public:
    RealRandomSource();
    [[nodiscard]] double next_unit() override;

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

// The process's shared real random source.
[[nodiscard]] RandomSource& real_random();

// Gives the scripted values in order and starts over after the last; gives
// 0 when the script is empty. Values are returned as given.
class ScriptedRandomSource final : public RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<double> values);
    [[nodiscard]] double next_unit() override;

private:
    std::mutex mutex_;
    std::vector<double> values_;
    std::size_t next_ = 0;
};

}  // namespace quelt_core::util
