#include "platform/audio.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

namespace quelt_platform {

namespace {

// Sounds that may overlap; alerts come in bursts (a fill with its
// placement), rarely more than a few at once.
constexpr int mixing_channels = 16;

struct Playing {
    int channel;
    Mix_Chunk* chunk;
};

// The output and the chunks it still plays. A chunk must outlive its
// playback, and SDL_mixer forbids freeing it from the end-of-channel
// callback, so finished chunks are freed by the next caller instead.
struct Output {
    std::mutex mutex;
    bool open = false;
    std::vector<Playing> playing;
};

Output& output() {
    static Output o;
    return o;
}

// The end-of-channel callback runs on the audio thread with the device
// locked; it only bumps a counter, never touching SDL_mixer or `Output`.
struct Ended {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
};

Ended& ended() {
    static Ended e;
    return e;
}

void on_channel_finished(int) {
    {
        std::lock_guard lock(ended().mutex);
        ++ended().count;
    }
    ended().changed.notify_all();
}

std::string mixer_error(std::string_view what) { return std::string(what) + ": " + Mix_GetError(); }

// With the output's mutex held.
void free_finished(Output& o) {
    std::erase_if(o.playing, [](const Playing& p) {
        if (Mix_Playing(p.channel) != 0 && Mix_GetChunk(p.channel) == p.chunk) return false;
        Mix_FreeChunk(p.chunk);
        return true;
    });
}

// With the output's mutex held.
std::expected<void, AudioError> open_output(Output& o) {
    if (o.open) return {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::unexpected(AudioError{std::string("no audio output: ") + SDL_GetError()});
    // Decoders that are missing only cost their formats.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        AudioError error{mixer_error("no audio output")};
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::unexpected(std::move(error));
    }
    Mix_AllocateChannels(mixing_channels);
    Mix_ChannelFinished(on_channel_finished);
    o.open = true;
    return {};
}

}  // namespace

std::expected<void, AudioError> start_clip(std::span<const std::uint8_t> clip) {
    if (clip.empty()) return std::unexpected(AudioError{"empty sound clip"});
    auto& o = output();
    std::lock_guard lock(o.mutex);
    if (auto opened = open_output(o); !opened) return opened;
    free_finished(o);
    SDL_RWops* source = SDL_RWFromConstMem(clip.data(), static_cast<int>(clip.size()));
    if (source == nullptr) return std::unexpected(AudioError{std::string("cannot read clip: ") + SDL_GetError()});
    Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
    if (chunk == nullptr) return std::unexpected(AudioError{mixer_error("cannot decode clip")});
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        AudioError error{mixer_error("cannot play clip")};
        Mix_FreeChunk(chunk);
        return std::unexpected(std::move(error));
    }
    o.playing.push_back(Playing{channel, chunk});
    return {};
}

std::size_t sounding_clip_count() {
    auto& o = output();
    std::lock_guard lock(o.mutex);
    if (!o.open) return 0;
    free_finished(o);
    return o.playing.size();
}

bool wait_until_silent(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(ended().mutex);
            seen = ended().count;
        }
        // Read after the counter, so an end between the two is not missed.
        if (sounding_clip_count() == 0) return true;
        std::unique_lock lock(ended().mutex);
        if (!ended().changed.wait_until(lock, deadline, [&] { return ended().count != seen; }))
            return sounding_clip_count() == 0;
    }
}

void close_audio_output() {
    auto& o = output();
    std::lock_guard lock(o.mutex);
    if (!o.open) return;
    Mix_HaltChannel(-1);
    for (const auto& p : o.playing) Mix_FreeChunk(p.chunk);
    o.playing.clear();
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    o.open = false;
}

}  // namespace quelt_platform
