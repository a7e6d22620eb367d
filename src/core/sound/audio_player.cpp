#include "core/sound/audio_player.h"

#include <string>
#include <utility>

#include <boost/asio/post.hpp>

#include "core/util/log.h"
#include "platform/audio.h"

namespace quelt_core::sound {

namespace {

auto& lg = util::log::logger("quelt_core::sound");

class AudioClipPlayer final : public ClipPlayer {
public:
    explicit AudioClipPlayer(boost::asio::any_io_executor blocking) : blocking_(std::move(blocking)) {}

    void play(Clip clip) override {
        boost::asio::post(blocking_, [clip = std::move(clip)] {
            if (auto started = quelt_platform::start_clip(*clip); !started)
                lg.error("Failed to play sound: " + started.error().to_string());
        });
    }

private:
    boost::asio::any_io_executor blocking_;
};

}  // namespace

std::shared_ptr<ClipPlayer> make_audio_clip_player(boost::asio::any_io_executor blocking) {
    return std::make_shared<AudioClipPlayer>(std::move(blocking));
}

}  // namespace quelt_core::sound
