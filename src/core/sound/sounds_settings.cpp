#include "core/sound/sounds_settings.h"

namespace quelt_core::sound {

detail::SoundsSettingsSlot& detail::sounds_settings_slot() {
    static SoundsSettingsSlot slot;
    return slot;
}

void set_sounds_config(storage::config::SoundsConfig config) {
    auto& slot = detail::sounds_settings_slot();
    std::unique_lock lock(slot.mutex);
    slot.config = std::move(config);
}

storage::config::SoundsConfig sounds_config() {
    return with_sounds_config([](const storage::config::SoundsConfig& c) { return c; });
}

}  // namespace quelt_core::sound
