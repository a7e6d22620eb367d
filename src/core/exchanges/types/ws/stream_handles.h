#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/util/data_changed.h"

namespace quelt_core::exchanges::types::ws {

// The tag of a slot, stored as an integer in this order.
enum class SlotTag : std::uint8_t { Empty = 0, Live = 1, Retired = 2 };

// What a stream publishes for its readers. A Retired slot keeps the value of
// the connection that failed, so the interface can still show the last book
// or account state, marked stale, until the next connection publishes.
template <class T>
class SlotState {
public:
    SlotState() = default;

    [[nodiscard]] static SlotState live(T value) {
        SlotState state;
        state.tag_ = SlotTag::Live;
        state.value_.emplace(std::move(value));
        return state;
    }

    [[nodiscard]] SlotTag tag() const { return tag_; }
    [[nodiscard]] bool is_live() const { return tag_ == SlotTag::Live; }
    // Null while Empty.
    [[nodiscard]] const T* value() const { return value_ ? &*value_ : nullptr; }
    [[nodiscard]] T* value() { return value_ ? &*value_ : nullptr; }

    // Live becomes Retired with its value; Empty and Retired stay.
    void retire() {
        if (tag_ == SlotTag::Live) tag_ = SlotTag::Retired;
    }

private:
    SlotTag tag_ = SlotTag::Empty;
    std::optional<T> value_;
};

// The slot behind its small lock. The value only becomes Live through
// publish(), so the supervisor learns when a stream it saw fail serves
// again. Nobody holds the lock across an await or together with another lock.
template <class T>
class StreamSlot {
public:
    // Installs `value` as Live. A listener armed by the supervisor runs
    // once, after the lock is released.
    void publish(T value) {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            state_ = SlotState<T>::live(std::move(value));
            listener = std::exchange(on_publish_, nullptr);
        }
        if (listener) listener();
    }

    // Runs `f` on the value in place (Live or Retired); false while Empty.
    template <class F>
    bool modify(F&& f) {
        std::lock_guard lock(mutex_);
        auto* value = state_.value();
        if (!value) return false;
        std::forward<F>(f)(*value);
        return true;
    }

    // Runs `f` on the state under the lock, for readers.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(state_));
    }

    [[nodiscard]] SlotState<T> snapshot() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    [[nodiscard]] SlotTag tag() const {
        std::lock_guard lock(mutex_);
        return state_.tag();
    }

    // Live becomes Retired; true when it was Live.
    bool retire() {
        std::lock_guard lock(mutex_);
        const bool was_live = state_.is_live();
        state_.retire();
        return was_live;
    }

    // Runs `f` on the whole state (tag and value) under the lock, for
    // writers that must tell Live from Retired.
    template <class F>
    decltype(auto) with_state(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(state_);
    }

    // As with_state(), but only when the lock is free at once: the
    // interface thread must never wait for a stream. False, with `f` not
    // run, when someone holds the lock.
    template <class F>
    bool try_with_state(F&& f) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        std::forward<F>(f)(state_);
        return true;
    }

    // Runs `f` holding the lock, touching nothing of the state.
    template <class F>
    void under_lock(F&& f) const {
        std::lock_guard lock(mutex_);
        std::forward<F>(f)();
    }

    // The next publish() runs `listener` (replacing one armed before). The
    // number identifies this arming for disarm().
    std::uint64_t arm_publish_listener(std::function<void()> listener) {
        std::lock_guard lock(mutex_);
        on_publish_ = std::move(listener);
        return ++arming_;
    }

    // Drops the listener of arming `id` if it has not run or been replaced.
    void disarm_publish_listener(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        if (arming_ == id) on_publish_ = nullptr;
    }

private:
    mutable std::mutex mutex_;
    SlotState<T> state_;
    std::function<void()> on_publish_;
    std::uint64_t arming_ = 0;
};

// The four shared parts through which a stream, its supervisor and its
// readers (the adapter on the interface thread) meet. Copies share them.
// The flags and the counter are read and written without the slot's lock.
template <class T>
struct StreamHandles {
    // Raised by the writer on every installation and by the supervisor on
    // every failure; cleared by the owner's reader.
    std::shared_ptr<std::atomic<bool>> state_changed;
    // Connection attempts started; only ever grows.
    std::shared_ptr<std::atomic<std::uint64_t>> attempts;
    // Raised after every change of the slot's value and on every failure;
    // cleared by the reader that takes the value.
    std::shared_ptr<std::atomic<bool>> data_changed;
    std::shared_ptr<StreamSlot<T>> slot;
};

// Fresh handles: state_changed set (so the first reader looks), attempts 0,
// data_changed clear, slot Empty.
template <class T>
[[nodiscard]] StreamHandles<T> new_stream_handles() {
    return StreamHandles<T>{
        std::make_shared<std::atomic<bool>>(true),
        std::make_shared<std::atomic<std::uint64_t>>(0),
        std::make_shared<std::atomic<bool>>(false),
        std::make_shared<StreamSlot<T>>(),
    };
}

// What a run operation does when its connection has a product: installs it
// as Live, then raises both flags, each with a wake of the interface. The
// flags come after the value so a reader that sees them finds it.
template <class T>
void publish_stream_value(const StreamHandles<T>& handles, T value) {
    handles.slot->publish(std::move(value));
    handles.data_changed->store(true);
    util::wake_ui_once();
    handles.state_changed->store(true);
    util::wake_ui_once();
}

// A run operation's change of its Live value in place: `f` under the lock,
// then data_changed with a wake. False (and no flag) while Empty.
template <class T, class F>
bool change_stream_value(const StreamHandles<T>& handles, F&& f) {
    if (!handles.slot->modify(std::forward<F>(f))) return false;
    handles.data_changed->store(true);
    util::wake_ui_once();
    return true;
}

// The supervisor's step after a failed connection: Live becomes Retired
// under the lock; after unlocking, data_changed and a wake, then
// state_changed and a wake, so readers notice even a stream that never
// published.
template <class T>
void retire_stream_slot(const StreamHandles<T>& handles) {
    handles.slot->retire();
    handles.data_changed->store(true);
    util::wake_ui_once();
    handles.state_changed->store(true);
    util::wake_ui_once();
}

}  // namespace quelt_core::exchanges::types::ws
