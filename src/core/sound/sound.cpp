#include "core/sound/sound.h"

#include <mutex>
#include <optional>
#include <utility>

#include "core/sound/sounds_settings.h"

namespace quelt_core::sound {

namespace {

struct PlayerSlot {
    std::mutex mutex;
    std::shared_ptr<ClipPlayer> player;
};

PlayerSlot& player_slot() {
    static PlayerSlot slot;
    return slot;
}

}  // namespace

std::shared_ptr<ClipPlayer> set_clip_player(std::shared_ptr<ClipPlayer> player) {
    auto& slot = player_slot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.player, std::move(player));
}

void spawn_play_sound(Clip clip) {
    std::shared_ptr<ClipPlayer> player;
    {
        auto& slot = player_slot();
        std::lock_guard lock(slot.mutex);
        player = slot.player;
    }
    if (player && clip) player->play(std::move(clip));
}

void play_sound_event(SoundEventKind kind) {
    const bool on = with_sounds_config([kind](const storage::config::SoundsConfig& c) {
        return c.enabled && sound_event_setting(c, kind).enabled;
    });
    if (on) spawn_play_sound(event_clip(kind));
}

void play_order_event_sound(exchanges::types::OrderType type) {
    const auto chosen = with_sounds_config(
        [type](const storage::config::SoundsConfig& c) -> std::optional<SoundEventKind> {
            if (!c.enabled) return std::nullopt;
            const auto typed = order_placed_sound_kind(type);
            if (sound_event_setting(c, typed).enabled) return typed;
            if (c.order_placed.enabled) return SoundEventKind::OrderPlaced;
            return std::nullopt;
        });
    if (chosen) spawn_play_sound(event_clip(*chosen));
}

void preview_sound(SoundEventKind kind) { spawn_play_sound(event_clip(kind)); }

}  // namespace quelt_core::sound
