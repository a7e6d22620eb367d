#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/util/runtime.h"

namespace quelt_core::util {

struct TaskState;

// Owns one spawned task: destroying the handle (or cancel()) fires the
// task's cancellation on its strand, and the task ends at its next await.
// Handles are members of their owners, so no task outlives what it serves.
// Move-only; a default-constructed handle owns nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> state);
    ~TaskHandle();
    TaskHandle(TaskHandle&& other) noexcept;
    // Cancels the task this handle owned before taking the other's.
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    // Asks the task to end; safe from any thread, a second call does nothing.
    void cancel();

    // True once the task has run to its end, by return, cancellation or
    // failure. An empty handle counts as finished.
    [[nodiscard]] bool is_finished() const;

private:
    std::shared_ptr<TaskState> state_;
};

// Starts `task` on `strand`, owned by the returned handle. A task ended by
// cancellation (operation_aborted) exits quietly; any other exception
// escaping it goes to the panic hook.
[[nodiscard]] TaskHandle spawn_owned(Strand strand, boost::asio::awaitable<void> task);

// True when `error` is the operation_aborted error with which a cancelled
// coroutine's pending await ends.
[[nodiscard]] bool is_operation_aborted(std::exception_ptr error);

namespace detail {

template <class T, class Deliver>
boost::asio::awaitable<void> await_then_deliver(boost::asio::awaitable<T> task, Deliver deliver) {
    deliver(co_await std::move(task));
}

}  // namespace detail

// Runs `task` like spawn_owned and hands its result to `deliver` on the
// strand (typically a push into the interface's message queue). A cancelled
// or failed task delivers nothing.
template <class T, class Deliver>
[[nodiscard]] TaskHandle spawn_with_result(Strand strand, boost::asio::awaitable<T> task,
                                           Deliver deliver) {
    return spawn_owned(std::move(strand),
                       detail::await_then_deliver(std::move(task), std::move(deliver)));
}

}  // namespace quelt_core::util
