// src/platform/audio.h
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

// The audio output: short clips mixed on the system's default device.
namespace quelt_platform {

struct AudioError {
    std::string message;
    std::string to_string() const { return message; }
};

// Decodes a clip (the format is recognised from its content: WAV, MP3, Ogg,
// FLAC) and starts it on the default output, which the first call opens and
// later calls keep using. Returns once the clip sounds; it plays on to its
// end while the caller goes on, mixed with any others. Decoding takes a
// moment, so call it from a blocking pool, not from an event loop. Any
// thread.
[[nodiscard]] std::expected<void, AudioError> start_clip(std::span<const std::uint8_t> clip);

// Clips started and not yet ended.
[[nodiscard]] std::size_t sounding_clip_count();

// Waits until no clip sounds or the timeout passes; true when silent.
bool wait_until_silent(std::chrono::milliseconds timeout);

// Stops every clip and closes the output; a later start_clip opens it again.
void close_audio_output();

}  // namespace quelt_platform
