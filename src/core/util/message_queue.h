#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quelt_core::util {

// Carries results of background tasks to the interface thread. Any thread
// pushes; the interface drains without blocking. The waker runs when a push
// finds the queue empty, so a burst of results costs one wake-up: the
// interface takes everything queued whenever it drains.
template <class T>
class MessageQueue {
public:
    using Waker = std::function<void()>;

    // Installs the callable that wakes the interface (replacing any other);
    // an empty callable turns waking off.
    void set_waker(Waker waker) {
        auto shared = waker ? std::make_shared<const Waker>(std::move(waker)) : nullptr;
        std::lock_guard lock(mutex_);
        waker_ = std::move(shared);
    }

    void push(T message) {
        std::shared_ptr<const Waker> waker;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) waker = waker_;
            items_.push_back(std::move(message));
        }
        // Outside the lock: a waker that pushes or drains must not deadlock.
        if (waker) (*waker)();
    }

    // Everything queued, oldest first; empty when nothing is.
    [[nodiscard]] std::vector<T> drain() {
        std::vector<T> taken;
        std::lock_guard lock(mutex_);
        taken.swap(items_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<T> items_;
    std::shared_ptr<const Waker> waker_;
};

}  // namespace quelt_core::util
