#include "core/util/data_changed.h"

#include <utility>

namespace quelt_core::util {
namespace {

constinit DataChangedSignal process_signal;

}  // namespace

void DataChangedSignal::wake_once() {
    // Already raised: a wake is pending, or the tick stream has not looked yet.
    if (data_changed_.exchange(true)) return;
    const auto previous = waker_state_.fetch_or(waking);
    // A registration in progress sees the waking bit and wakes itself;
    // another caller holding the bit is already waking.
    if (previous != waiting) return;
    const Waker taken = std::exchange(waker_, Waker{});
    waker_state_.store(waiting);
    taken.wake();
}

bool DataChangedSignal::take() {
    return data_changed_.exchange(false);
}

void DataChangedSignal::register_waker(const Waker& waker) {
    auto state = waiting;
    if (!waker_state_.compare_exchange_strong(state, registering)) {
        // A wake holds the slot right now, so this registration's wake
        // would be lost: wake at once. A second registering task is a
        // misuse; it is ignored rather than allowed to corrupt the slot.
        if (state & waking) waker.wake();
        return;
    }
    if (!waker_.will_wake(waker)) waker_ = waker;
    auto expected = registering;
    if (waker_state_.compare_exchange_strong(expected, waiting)) return;
    // A wake arrived while the slot was being written; it left the waker to
    // this side.
    const Waker taken = std::exchange(waker_, Waker{});
    waker_state_.store(waiting);
    taken.wake();
}

DataChangedSignal& data_changed_signal() {
    return process_signal;
}

void wake_ui_once() {
    process_signal.wake_once();
}

}  // namespace quelt_core::util
