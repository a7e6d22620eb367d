// src/terminal/storage/config.cpp
#include "terminal/storage/config.h"

#include "core/storage/config/hotkeys.h"
#include "core/storage/io.h"
#include "core/util/log.h"

namespace quelt_terminal::storage {

Config load_config_and_hotkeys() {
    namespace io = quelt_core::storage;
    auto config = io::load_or_default<Config>(config_file_path, "Config");
    auto hotkeys = io::load_or_default<quelt_core::storage::config::Hotkeys>(hotkeys_file_path, "Hotkeys");
    if (auto saved = io::save_record(hotkeys_file_path, hotkeys); !saved) {
        static const auto& lg = quelt_core::util::log::logger("quelt_terminal::storage::config");
        lg.error("Failed to save hotkeys", {{"error", saved.error().to_string()}});
    }
    return config;
}

}  // namespace quelt_terminal::storage
