#include "core/exchanges/types/hooks.h"

#include <memory>
#include <mutex>
#include <utility>

namespace quelt_core::exchanges::types {
namespace {

// A hook is copied out before it is called, so a hook that calls back into
// this file or replaces itself does not deadlock, and a slow one does not
// hold up the others.
template <class Hook>
struct HookCell {
    std::mutex mutex;
    std::shared_ptr<const Hook> hook;

    Hook exchange(Hook next) {
        auto installed = next ? std::make_shared<const Hook>(std::move(next)) : nullptr;
        std::lock_guard lock(mutex);
        auto previous = std::exchange(hook, std::move(installed));
        return previous ? *previous : Hook{};
    }

    std::shared_ptr<const Hook> get() {
        std::lock_guard lock(mutex);
        return hook;
    }
};

HookCell<PlaySoundEventHook>& sound_cell() {
    static HookCell<PlaySoundEventHook> cell;
    return cell;
}

HookCell<PushNotificationHook>& notification_cell() {
    static HookCell<PushNotificationHook> cell;
    return cell;
}

}  // namespace

PlaySoundEventHook set_play_sound_event_hook(PlaySoundEventHook hook) {
    return sound_cell().exchange(std::move(hook));
}

PushNotificationHook set_push_notification_hook(PushNotificationHook hook) {
    return notification_cell().exchange(std::move(hook));
}

void play_sound_event(std::uint8_t event) {
    if (auto hook = sound_cell().get()) (*hook)(event);
}

void push_notification_with_title_owned(std::uint8_t level, std::string title, std::string body) {
    if (auto hook = notification_cell().get()) (*hook)(level, std::move(title), std::move(body));
}

}  // namespace quelt_core::exchanges::types
