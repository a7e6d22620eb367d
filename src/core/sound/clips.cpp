#include "core/sound/clips.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <system_error>
#include <utility>

#include "core/storage/io.h"
#include "core/util/log.h"
#include "platform/data_dir.h"
#include "platform/system.h"

namespace quelt_core::sound {

namespace {

auto& lg = util::log::logger("quelt_core::sound");

// One note of a built-in clip; a frequency of 0 is a rest.
struct Note {
    double hz;
    int ms;
};

constexpr int sample_rate = 22'050;

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A mono 16-bit PCM WAV of sine notes, each faded in and out so that it
// does not click.
Clip tone_clip(std::span<const Note> notes) {
    std::vector<std::int16_t> samples;
    for (const auto& note : notes) {
        const int count = sample_rate * note.ms / 1000;
        const int fade = std::min(count / 2, sample_rate * 5 / 1000);
        for (int i = 0; i < count; ++i) {
            double v = note.hz > 0 ? std::sin(2 * std::numbers::pi * note.hz * i / sample_rate) : 0.0;
            if (fade > 0 && i < fade) v *= static_cast<double>(i) / fade;
            if (fade > 0 && count - i <= fade) v *= static_cast<double>(count - i) / fade;
            samples.push_back(static_cast<std::int16_t>(v * 0.3 * 32767));
        }
    }
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> wav;
    wav.reserve(44 + data_bytes);
    const auto text = [&](std::string_view s) { wav.insert(wav.end(), s.begin(), s.end()); };
    text("RIFF");
    put_le(wav, 36 + data_bytes, 4);
    text("WAVEfmt ");
    put_le(wav, 16, 4);
    put_le(wav, 1, 2);  // PCM
    put_le(wav, 1, 2);  // mono
    put_le(wav, sample_rate, 4);
    put_le(wav, sample_rate * 2, 4);
    put_le(wav, 2, 2);
    put_le(wav, 16, 2);
    text("data");
    put_le(wav, data_bytes, 4);
    for (const auto s : samples) put_le(wav, static_cast<std::uint16_t>(s), 2);
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(wav));
}

// The fourteen distinct sounds, one per shared clip.
enum Letter { A, B, C, D, E, F, G, H, I, J, K, L, M, N, letter_count };

Letter letter_of(SoundEventKind kind) {
    switch (kind) {
        case SoundEventKind::OrderFilled: return A;
        case SoundEventKind::OrderPlaced: return B;
        case SoundEventKind::OrderCanceled: return C;
        case SoundEventKind::PriceLevelAlert:
        case SoundEventKind::SignalLevel: return D;
        case SoundEventKind::LargeTradeAlert: return E;
        case SoundEventKind::SpreadJumpAlert: return F;
        case SoundEventKind::OrderPlacedLimit:
        case SoundEventKind::OrderPlacedMarket:
        case SoundEventKind::OrderPlacedStop:
        case SoundEventKind::OrderPlacedPending:
        case SoundEventKind::OrderPlacedTrailing: return G;
        case SoundEventKind::ConditionalFilled: return H;
        case SoundEventKind::LargeBookVolume:
        case SoundEventKind::LargeVolume1:
        case SoundEventKind::LargeVolume2: return I;
        case SoundEventKind::OrderRejected:
        case SoundEventKind::AuthFailed: return J;
        case SoundEventKind::CancelFailed: return K;
        case SoundEventKind::WsDisconnected: return L;
        case SoundEventKind::WsReconnected: return M;
        case SoundEventKind::Alarm: return N;
    }
    return B;
}

const std::array<Clip, letter_count>& built_in_clips() {
    static const std::array<Clip, letter_count> clips = [] {
        const std::array<std::vector<Note>, letter_count> melodies{{
            {{660, 80}, {990, 120}},                                   // A: filled, rising
            {{880, 90}},                                               // B: placed
            {{740, 60}, {494, 110}},                                   // C: cancelled, falling
            {{1047, 70}, {0, 30}, {1047, 70}, {1319, 120}},           // D: price level
            {{392, 140}},                                              // E: large trade
            {{523, 60}, {784, 60}, {523, 60}},                         // F: spread jump
            {{988, 70}},                                               // G: typed order placed
            {{587, 80}, {880, 80}, {1175, 120}},                       // H: conditional filled
            {{330, 90}, {440, 150}},                                   // I: large volume
            {{311, 100}, {233, 160}},                                  // J: rejected, auth failed
            {{277, 120}, {0, 40}, {277, 120}},                         // K: cancel failed
            {{660, 80}, {440, 80}, {294, 140}},                        // L: disconnected
            {{294, 80}, {440, 80}, {660, 140}},                        // M: reconnected
            {{880, 150}, {0, 60}, {880, 150}, {0, 60}, {880, 150}},   // N: alarm
        }};
        std::array<Clip, letter_count> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = tone_clip(melodies[i]);
        return out;
    }();
    return clips;
}

// Reads each (folder, file name) once for the whole table.
class CustomSoundCache {
public:
    std::optional<Clip> load(const std::filesystem::path& folder, std::string_view file_name) {
        auto key = std::make_pair(folder, std::string(file_name));
        if (const auto it = loaded_.find(key); it != loaded_.end()) return it->second;
        auto clip = load_custom_sound(folder, file_name);
        loaded_.emplace(std::move(key), clip);
        return clip;
    }

private:
    std::map<std::pair<std::filesystem::path, std::string>, std::optional<Clip>> loaded_;
};

Clip load_event_sound_with(CustomSoundCache& cache, std::span<const std::filesystem::path> folders,
                           SoundEventKind kind) {
    const auto first_found = [&](std::string_view name) -> std::optional<Clip> {
        for (const auto& folder : folders)
            if (auto clip = cache.load(folder, name)) return clip;
        return std::nullopt;
    };
    if (auto clip = first_found(sound_file_name(kind))) return *clip;
    if (kind == SoundEventKind::SignalLevel)
        if (auto clip = first_found(sound_file_name(SoundEventKind::PriceLevelAlert))) return *clip;
    return built_in_clip(kind);
}

}  // namespace

Clip built_in_clip(SoundEventKind kind) { return built_in_clips()[letter_of(kind)]; }

std::optional<Clip> load_custom_sound(const std::filesystem::path& folder, std::string_view file_name) {
    for (const std::string_view extension : {"mp3", "wav", "ogg"}) {
        auto path = folder / (std::string(file_name) + "." + std::string(extension));
        auto bytes = storage::read_file(path);
        if (!bytes) continue;
        lg.debug("Custom sound override loaded", {{"path", quelt_platform::path_to_text(path)}});
        return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
    }
    return std::nullopt;
}

Clip load_event_sound(std::span<const std::filesystem::path> folders, SoundEventKind kind) {
    CustomSoundCache cache;
    return load_event_sound_with(cache, folders, kind);
}

std::vector<std::filesystem::path> sound_folders() {
    std::vector<std::filesystem::path> candidates{quelt_platform::resolve_data_path("sounds")};
    if (const auto exe = quelt_platform::executable_path())
        candidates.push_back(exe->parent_path() / "resources" / "sounds");
    std::error_code ec;
    if (auto cwd = std::filesystem::current_path(ec); !ec) candidates.push_back(cwd / "resources" / "sounds");
    std::vector<std::filesystem::path> folders;
    for (auto& c : candidates)
        if (std::filesystem::is_directory(c, ec)) folders.push_back(std::move(c));
    return folders;
}

ClipTable ClipTable::build(std::span<const std::filesystem::path> folders) {
    CustomSoundCache cache;
    ClipTable table;
    for (const auto kind : all_sound_event_kinds)
        table.clips_[static_cast<std::size_t>(kind)] = load_event_sound_with(cache, folders, kind);
    return table;
}

const ClipTable& event_clips() {
    static const ClipTable table = [] {
        const auto folders = sound_folders();
        return ClipTable::build(folders);
    }();
    return table;
}

const Clip& event_clip(SoundEventKind kind) { return event_clips().clip(kind); }

}  // namespace quelt_core::sound
