// src/terminal/gui/app/core_hooks.h
#pragma once

// The core reaches the application's notification log and alert sounds
// through hooks that start-up installs while the runtime runs. The player
// plays on the runtime's blocking pool, so the hooks come out again before
// the runtime stops: a sound asked for during shut-down is then dropped
// rather than sent to a pool that is gone.

#include <cstdint>
#include <memory>

#include "core/exchanges/types/hooks.h"
#include "core/sound/sound.h"

namespace quelt_terminal::gui::app {

// The core's play-sound hook: the number is a SoundEventKind's value; one
// out of range is ignored.
void play_core_sound_event(std::uint8_t event);

// Installs the notification hook, the sound hook and `player` for the
// lifetime of the guard, and puts back what was there before when it goes.
class CoreHooks {
public:
    explicit CoreHooks(std::shared_ptr<quelt_core::sound::ClipPlayer> player);
    ~CoreHooks();
    CoreHooks(const CoreHooks&) = delete;
    CoreHooks& operator=(const CoreHooks&) = delete;

private:
    quelt_core::exchanges::types::PushNotificationHook previous_notification_;
    quelt_core::exchanges::types::PlaySoundEventHook previous_sound_;
    std::shared_ptr<quelt_core::sound::ClipPlayer> previous_player_;
};

}  // namespace quelt_terminal::gui::app
