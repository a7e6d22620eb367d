#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio.h"

namespace {

// A mono 16-bit WAV tone of `ms` milliseconds.
std::vector<std::uint8_t> tone_wav(int ms) {
    constexpr std::uint32_t rate = 8000;
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(ms) / 1000;
    std::vector<std::uint8_t> wav;
    const auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto text = [&](std::string_view s) {
        for (const char c : s) wav.push_back(static_cast<std::uint8_t>(c));
    };
    text("RIFF");
    le(36 + samples * 2, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    text("data");
    le(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        le(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate))), 2);
    return wav;
}

// SDL's dummy driver plays in real time into nothing, so these run on a
// machine without a sound card.
class AudioOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void TearDown() override { quelt_platform::close_audio_output(); }
};

TEST_F(AudioOutput, ClipsOverlapAndEnd) {
    const auto clip = tone_wav(150);
    ASSERT_TRUE(quelt_platform::start_clip(clip).has_value());
    ASSERT_TRUE(quelt_platform::start_clip(clip).has_value());
    EXPECT_GE(quelt_platform::sounding_clip_count(), 1u);
    EXPECT_TRUE(quelt_platform::wait_until_silent(std::chrono::seconds(5)));
    EXPECT_EQ(quelt_platform::sounding_clip_count(), 0u);
}

TEST_F(AudioOutput, RefusesWhatIsNoAudio) {
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    const auto r = quelt_platform::start_clip(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().to_string().empty());
    EXPECT_FALSE(quelt_platform::start_clip({}).has_value());
    // The output stays usable for clips that are audio.
    EXPECT_TRUE(quelt_platform::start_clip(tone_wav(20)).has_value());
}

TEST_F(AudioOutput, ReopensAfterClose) {
    ASSERT_TRUE(quelt_platform::start_clip(tone_wav(2000)).has_value());
    quelt_platform::close_audio_output();
    EXPECT_EQ(quelt_platform::sounding_clip_count(), 0u);
    EXPECT_TRUE(quelt_platform::start_clip(tone_wav(20)).has_value());
    EXPECT_TRUE(quelt_platform::wait_until_silent(std::chrono::seconds(5)));
}

TEST_F(AudioOutput, NoDeviceIsAnErrorAndALaterClipTriesAgain) {
    const std::string saved = std::getenv("SDL_AUDIODRIVER");
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto r = quelt_platform::start_clip(tone_wav(20));
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().to_string().starts_with("no audio output: ")) << r.error().to_string();
    EXPECT_TRUE(quelt_platform::start_clip(tone_wav(20)).has_value());
}

}  // namespace
