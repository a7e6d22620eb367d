// src/core/sound/clips.h
#pragma once

// The clip of every sound event: the user's own file when one is found in a
// sounds folder, else the built-in clip. The table is built once, on the
// first sound of a run, so the request path never touches a file; a file
// dropped in later counts from the next start.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/sound/sound_event.h"

namespace quelt_core::sound {

// A whole sound file's bytes, shared read-only by every playback.
using Clip = std::shared_ptr<const std::vector<std::uint8_t>>;

// The built-in clip of a kind. Kinds that share a sound share one buffer:
// PriceLevelAlert and SignalLevel; the five typed order-placed kinds;
// OrderRejected and AuthFailed; LargeBookVolume, LargeVolume1 and
// LargeVolume2.
[[nodiscard]] Clip built_in_clip(SoundEventKind kind);

// The bytes of "<folder>/<file_name>.mp3", ".wav" or ".ogg", the first of
// them that can be read; none when no such file reads. The content is not
// checked: whatever the file holds becomes the clip.
[[nodiscard]] std::optional<Clip> load_custom_sound(const std::filesystem::path& folder, std::string_view file_name);

// The kind's file from the first folder that has one; for SignalLevel a
// "PriceLevelAlert" file in any folder when no folder has its own; else
// the built-in clip.
[[nodiscard]] Clip load_event_sound(std::span<const std::filesystem::path> folders, SoundEventKind kind);

// The folders searched for sound files, in order, keeping only those that
// exist: "sounds" in the data folder, "resources/sounds" beside the program
// file, "resources/sounds" in the current folder.
[[nodiscard]] std::vector<std::filesystem::path> sound_folders();

// One clip per kind. Each file is read once even when several kinds use it.
class ClipTable {
public:
    [[nodiscard]] static ClipTable build(std::span<const std::filesystem::path> folders);
    [[nodiscard]] const Clip& clip(SoundEventKind kind) const { return clips_[static_cast<std::size_t>(kind)]; }

private:
    std::array<Clip, sound_event_kind_count> clips_;
};

// The process's table, built from sound_folders() on the first call;
// concurrent first calls wait for the one build.
[[nodiscard]] const ClipTable& event_clips();
[[nodiscard]] const Clip& event_clip(SoundEventKind kind);

}  // namespace quelt_core::sound
