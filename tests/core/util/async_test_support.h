#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/util/panic.h"

namespace quelt_test {

using namespace std::chrono_literals;

// Long enough for a loaded machine, short enough that a broken test fails
// in seconds rather than hanging.
inline constexpr auto async_deadline = 10s;

// Polls `ready` until it holds or the deadline passes.
template <class Predicate>
[[nodiscard]] bool eventually(Predicate ready, std::chrono::milliseconds timeout = async_deadline) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

// Stands in for the process's panic hook while it lives, recording what
// reaches it instead of aborting.
class PanicRecorder {
public:
    struct Panic {
        std::string what;
        std::string where;
    };

    PanicRecorder() {
        quelt_core::util::set_panic_hook([this](std::exception_ptr e, std::string_view where) {
            std::lock_guard lock(mutex_);
            panics_.push_back({quelt_core::util::describe_exception(e), std::string(where)});
            changed_.notify_all();
        });
    }
    ~PanicRecorder() { quelt_core::util::set_panic_hook(nullptr); }
    PanicRecorder(const PanicRecorder&) = delete;
    PanicRecorder& operator=(const PanicRecorder&) = delete;

    [[nodiscard]] std::vector<Panic> panics() const {
        std::lock_guard lock(mutex_);
        return panics_;
    }

    [[nodiscard]] bool wait_for(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, async_deadline, [&] { return panics_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Panic> panics_;
};

}  // namespace quelt_test
