#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "core/sound/audio_player.h"
#include "core/util/log.h"
#include "platform/audio.h"

namespace {

namespace snd = quelt_core::sound;

// Real playback into SDL's dummy driver: no sound card needed.
class AudioClipPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void TearDown() override {
        quelt_platform::close_audio_output();
    }
};

TEST_F(AudioClipPlayer, PlaysOnThePoolAndLogsClipsThatAreNoAudio) {
    quelt_core::util::log::ScopedCapture capture("quelt_core::sound=error");
    boost::asio::thread_pool pool(1);
    const auto player = snd::make_audio_clip_player(pool.get_executor());
    player->play(snd::built_in_clip(snd::SoundEventKind::OrderFilled));
    player->play(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 't', ' ',
                                                                                              'a', 'u', 'd', 'i', 'o'}));
    pool.join();
    std::vector<std::string> errors;
    for (const auto& e : capture.events()) errors.push_back(e.message);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Failed to play sound: ")) << errors[0];
    EXPECT_TRUE(quelt_platform::wait_until_silent(std::chrono::seconds(5)));
}

}  // namespace
