// src/core/sound/sounds_settings.h
#pragma once

// The process-wide copy of the sounds settings that alert sounds and the
// market alerts of the live books consult. The application replaces it whole
// when the user changes a setting, so a switch takes effect from the next
// request. Readers hold its lock only for their check: it may be taken
// while a book's lock is held, and nothing else is locked inside it.

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "core/storage/config/sounds.h"

namespace quelt_core::sound {

namespace detail {
struct SoundsSettingsSlot {
    std::shared_mutex mutex;
    storage::config::SoundsConfig config;
};
// Created on first use with the defaults.
SoundsSettingsSlot& sounds_settings_slot();
}  // namespace detail

void set_sounds_config(storage::config::SoundsConfig config);

// A copy of the current settings.
[[nodiscard]] storage::config::SoundsConfig sounds_config();

// Runs `check` on the current settings under the read lock. `check` must be
// short and must not play sounds or take other locks.
template <class F>
auto with_sounds_config(F&& check) -> std::invoke_result_t<F, const storage::config::SoundsConfig&> {
    auto& slot = detail::sounds_settings_slot();
    std::shared_lock lock(slot.mutex);
    return std::forward<F>(check)(std::as_const(slot.config));
}

}  // namespace quelt_core::sound
