// src/core/sound/audio_player.h
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/sound/sound.h"

namespace quelt_core::sound {

// The player that sounds: each clip is decoded and started on `blocking`
// (the runtime's blocking pool), never on the caller's thread. The audio
// output opens on the first clip and stays open. A clip that cannot play
// (no device, not audio) logs "Failed to play sound: <why>" and is dropped.
[[nodiscard]] std::shared_ptr<ClipPlayer> make_audio_clip_player(boost::asio::any_io_executor blocking);

}  // namespace quelt_core::sound
