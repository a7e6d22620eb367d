#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Where the exchange code reaches up to the application (the notification
// log, alert sounds), it calls these. The terminal installs the real ones at
// start; tests install recorders. With nothing installed a call does nothing,
// so libraries and tests that do not care stay quiet.
namespace quelt_core::exchanges::types {

// Indexes into the global sound table that streams play.
inline constexpr std::uint8_t sound_event_ws_disconnected = 16;
inline constexpr std::uint8_t sound_event_ws_reconnected = 17;

// Levels of notification-log entries that streams push.
inline constexpr std::uint8_t notification_level_info = 0;
inline constexpr std::uint8_t notification_level_warning = 1;

using PlaySoundEventHook = std::function<void(std::uint8_t event)>;
using PushNotificationHook =
    std::function<void(std::uint8_t level, std::string title, std::string body)>;

// Install a hook (an empty one uninstalls) and hand back the one it
// replaces, so a test can put it back. Any thread.
PlaySoundEventHook set_play_sound_event_hook(PlaySoundEventHook hook);
PushNotificationHook set_push_notification_hook(PushNotificationHook hook);

// Plays the sound of `event` when the application has sounds on for it.
// Never blocks on the sound itself; any thread, holding no lock of the caller.
void play_sound_event(std::uint8_t event);

// Files a titled entry in the notification log. Any thread.
void push_notification_with_title_owned(std::uint8_t level, std::string title, std::string body);

}  // namespace quelt_core::exchanges::types
