// src/core/sound/sound.h
#pragma once

// Alert sounds. Any thread asks for the sound of an event by its kind; the
// call checks the sounds settings, hands the event's clip to the installed
// player and returns at once. Nothing is heard until the application has
// installed a player (make_audio_clip_player); tests install a recorder.

#include <memory>

#include "core/exchanges/types/order.h"
#include "core/sound/clips.h"
#include "core/sound/sound_event.h"

namespace quelt_core::sound {

// Starts the playback of a clip and returns at once.
class ClipPlayer {
public:
    virtual ~ClipPlayer() = default;
    virtual void play(Clip clip) = 0;
};

// Installs the player (an empty one silences every sound) and hands back
// the one it replaces. Any thread.
std::shared_ptr<ClipPlayer> set_clip_player(std::shared_ptr<ClipPlayer> player);

// Plays the kind's clip when the master switch and the kind's own switch
// are on. The first sound of a run builds the clip table.
void play_sound_event(SoundEventKind kind);

// Plays the order-placed sound of the order type when its switch is on,
// else the general order-placed sound when that one is on; nothing with the
// master switch off.
void play_order_event_sound(exchanges::types::OrderType type);

// Plays the kind's clip whatever the switches say (the sound settings' try
// button).
void preview_sound(SoundEventKind kind);

// Hands a clip to the installed player; fire and forget.
void spawn_play_sound(Clip clip);

}  // namespace quelt_core::sound
