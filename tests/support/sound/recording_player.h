// tests/support/sound/recording_player.h
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/sound/sound.h"

namespace quelt_test {

// Keeps every clip it is asked to play, from any thread, instead of
// playing it.
class RecordingPlayer final : public quelt_core::sound::ClipPlayer {
public:
    void play(quelt_core::sound::Clip clip) override {
        std::lock_guard lock(mutex_);
        played_.push_back(std::move(clip));
    }
    [[nodiscard]] std::vector<quelt_core::sound::Clip> played() const {
        std::lock_guard lock(mutex_);
        return played_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<quelt_core::sound::Clip> played_;
};

}  // namespace quelt_test
