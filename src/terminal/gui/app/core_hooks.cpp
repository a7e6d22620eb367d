#include "terminal/gui/app/core_hooks.h"

#include <utility>

#include "core/sound/sound_event.h"
#include "terminal/gui/app/notifications.h"

namespace quelt_terminal::gui::app {

namespace types = quelt_core::exchanges::types;
namespace sound = quelt_core::sound;

// The core names its sounds by these numbers.
static_assert(static_cast<std::uint8_t>(sound::SoundEventKind::WsDisconnected) == types::sound_event_ws_disconnected);
static_assert(static_cast<std::uint8_t>(sound::SoundEventKind::WsReconnected) == types::sound_event_ws_reconnected);

void play_core_sound_event(std::uint8_t event) {
    if (event >= sound::sound_event_kind_count) return;
    sound::play_sound_event(static_cast<sound::SoundEventKind>(event));
}

CoreHooks::CoreHooks(std::shared_ptr<sound::ClipPlayer> player)
    : previous_notification_(types::set_push_notification_hook(&push_core_notification)),
      previous_sound_(types::set_play_sound_event_hook(&play_core_sound_event)),
      previous_player_(sound::set_clip_player(std::move(player))) {}

CoreHooks::~CoreHooks() {
    (void)sound::set_clip_player(std::move(previous_player_));
    (void)types::set_play_sound_event_hook(std::move(previous_sound_));
    (void)types::set_push_notification_hook(std::move(previous_notification_));
}

}  // namespace quelt_terminal::gui::app
