#include "core/util/clock.h"

#include <algorithm>
#include <condition_variable>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

namespace quelt_core::util {

SteadyTime RealClock::steady_now() const {
    return std::chrono::steady_clock::now();
}

SystemTime RealClock::system_now() const {
    return std::chrono::system_clock::now();
}

asio::awaitable<bool> RealClock::sleep_for(Duration duration) const {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    const auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return !ec;
}

const Clock& real_clock() {
    static const RealClock clock;
    return clock;
}

namespace {

// One coroutine asleep on a manual clock. It waits on a real timer that
// never expires by itself, so the pending wait (and with it the coroutine)
// belongs to the event loop like any other; the clock ends the wait by
// cancelling the timer. The mutex orders that cancel, which comes from the
// advancing thread, against the start of the wait on the coroutine's.
struct ManualSleeper {
    explicit ManualSleeper(const asio::any_io_executor& executor)
        : timer(executor, SteadyTime::max()) {}

    std::mutex mutex;
    asio::steady_timer timer;
    // The wait ends with operation_aborted either way; this tells the
    // clock's wake from the coroutine's own cancellation.
    bool elapsed = false;

    void wake() {
        std::lock_guard lock(mutex);
        elapsed = true;
        timer.cancel();
    }

    bool has_elapsed() {
        std::lock_guard lock(mutex);
        return elapsed;
    }
};

}  // namespace

struct ManualClock::State {
    struct Entry {
        SteadyTime deadline;
        std::weak_ptr<ManualSleeper> sleeper;
    };

    mutable std::mutex mutex;
    std::condition_variable sleepers_changed;
    SteadyTime steady;
    SystemTime system;
    std::vector<Entry> sleepers;

    void forget(const ManualSleeper* sleeper) {
        std::lock_guard lock(mutex);
        std::erase_if(sleepers, [sleeper](const Entry& e) {
            return e.sleeper.expired() || e.sleeper.lock().get() == sleeper;
        });
        sleepers_changed.notify_all();
    }
};

ManualClock::ManualClock(SteadyTime steady_start, SystemTime system_start)
    : state_(std::make_shared<State>()) {
    state_->steady = steady_start;
    state_->system = system_start;
}

SteadyTime ManualClock::steady_now() const {
    std::lock_guard lock(state_->mutex);
    return state_->steady;
}

SystemTime ManualClock::system_now() const {
    std::lock_guard lock(state_->mutex);
    return state_->system;
}

asio::awaitable<bool> ManualClock::sleep_for(Duration duration) const {
    return sleep_on(state_, duration);
}

asio::awaitable<bool> ManualClock::sleep_on(std::shared_ptr<State> state, Duration duration) {
    if (duration <= Duration::zero()) co_return true;
    auto sleeper = std::make_shared<ManualSleeper>(co_await asio::this_coro::executor);
    auto start_wait = [state, sleeper, duration](auto handler) {
        std::lock_guard sleeper_lock(sleeper->mutex);
        sleeper->timer.async_wait(std::move(handler));
        // Published only once the wait is pending, so an advance always
        // finds a wait to end.
        std::lock_guard lock(state->mutex);
        state->sleepers.push_back({state->steady + duration, sleeper});
        state->sleepers_changed.notify_all();
    };
    auto token = asio::as_tuple(asio::use_awaitable);
    std::ignore = co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
        start_wait, token);
    const bool elapsed = sleeper->has_elapsed();
    if (!elapsed) state->forget(sleeper.get());
    co_return elapsed;
}

void ManualClock::advance(Duration duration) {
    std::vector<std::shared_ptr<ManualSleeper>> due;
    {
        std::lock_guard lock(state_->mutex);
        state_->steady += duration;
        state_->system += std::chrono::duration_cast<SystemTime::duration>(duration);
        const auto now = state_->steady;
        std::erase_if(state_->sleepers, [&](const State::Entry& e) {
            if (e.deadline > now) return false;
            if (auto sleeper = e.sleeper.lock()) due.push_back(std::move(sleeper));
            return true;
        });
        state_->sleepers_changed.notify_all();
    }
    for (const auto& sleeper : due) sleeper->wake();
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->sleepers_changed.wait_for(lock, timeout,
                                             [&] { return state_->sleepers.size() >= count; });
}

RealRandomSource::RealRandomSource() : engine_(std::random_device{}()) {}

double RealRandomSource::next_unit() {
    std::lock_guard lock(mutex_);
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

RandomSource& real_random() {
    static RealRandomSource source;
    return source;
}

ScriptedRandomSource::ScriptedRandomSource(std::vector<double> values)
    : values_(std::move(values)) {}

double ScriptedRandomSource::next_unit() {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return 0.0;
    const double value = values_[next_];
    next_ = (next_ + 1) % values_.size();
    return value;
}

}  // namespace quelt_core::util
