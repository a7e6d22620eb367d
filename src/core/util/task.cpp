#include "core/util/task.h"

#include <atomic>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "core/util/panic.h"

namespace asio = boost::asio;

namespace quelt_core::util {

// Shared by the handle and the task's completion. The signal is not
// thread-safe: only the task's strand touches it after the spawn.
struct TaskState {
    explicit TaskState(Strand task_strand) : strand(std::move(task_strand)) {}

    Strand strand;
    asio::cancellation_signal signal;
    std::atomic<bool> finished{false};
    std::atomic<bool> cancel_requested{false};
};

TaskHandle::TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

TaskHandle::~TaskHandle() {
    cancel();
}

TaskHandle::TaskHandle(TaskHandle&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

void TaskHandle::cancel() {
    if (!state_ || state_->finished.load()) return;
    if (state_->cancel_requested.exchange(true)) return;
    asio::post(state_->strand,
               [state = state_] { state->signal.emit(asio::cancellation_type::terminal); });
}

bool TaskHandle::is_finished() const {
    return !state_ || state_->finished.load();
}

TaskHandle spawn_owned(Strand strand, asio::awaitable<void> task) {
    auto state = std::make_shared<TaskState>(strand);
    asio::co_spawn(
        std::move(strand), std::move(task),
        asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr e) {
            // A cancelled coroutine gets operation_aborted at its
            // next await: that is how it ends, not a failure.
            if (e && !is_operation_aborted(e)) report_panic(e, "spawned task");
            state->finished.store(true);
        }));
    return TaskHandle(std::move(state));
}

bool is_operation_aborted(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

}  // namespace quelt_core::util
