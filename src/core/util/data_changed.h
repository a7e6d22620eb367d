#pragma once

#include <atomic>
#include <cstdint>

namespace quelt_core::util {

// What the interface's tick stream leaves to be woken by: a plain function
// and its argument, so storing, comparing and waking never allocate.
struct Waker {
    void (*wake_fn)(void* context) = nullptr;
    void* context = nullptr;

    void wake() const {
        if (wake_fn) wake_fn(context);
    }
    [[nodiscard]] bool will_wake(const Waker& other) const {
        return wake_fn == other.wake_fn && context == other.context;
    }
    explicit operator bool() const { return wake_fn != nullptr; }
};

// Background tasks never call into the interface: they change shared state,
// raise this flag and wake the tick stream, which then reads the state on
// its next tick. One task registers (the tick stream), any number wake; a
// wake that races with a registration is not lost, and however many tasks
// raise the flag between two ticks, the interface is woken once.
class DataChangedSignal {
public:
    constexpr DataChangedSignal() = default;
    DataChangedSignal(const DataChangedSignal&) = delete;
    DataChangedSignal& operator=(const DataChangedSignal&) = delete;

    // Raises the flag; only the call that raised it wakes the registered
    // waker. With the flag already up this is one atomic swap.
    void wake_once();

    // Consumer side: clears the flag and tells whether it was raised.
    [[nodiscard]] bool take();

    // Consumer side: leaves `waker` to be woken by the next raise. A raise
    // that lands during the registration wakes `waker` from here.
    void register_waker(const Waker& waker);

private:
    static constexpr std::uintptr_t waiting = 0;
    static constexpr std::uintptr_t registering = 1;
    static constexpr std::uintptr_t waking = 2;

    // Written only by the side that moved waker_state_ off `waiting`.
    Waker waker_;
    std::atomic<std::uintptr_t> waker_state_{waiting};
    std::atomic<bool> data_changed_{false};
};

// The process's one signal, read by the interface's tick stream.
[[nodiscard]] DataChangedSignal& data_changed_signal();

// Called after a change the interface shows: raises the process's flag and
// wakes the interface at most once per tick.
void wake_ui_once();

}  // namespace quelt_core::util
