// src/terminal/storage/config.cpp
#include "terminal/storage/config.h"

#include <string_view>
#include <utility>

#include "core/storage/io.h"
#include "core/util/log.h"

namespace quelt_terminal::storage {

namespace {

namespace io = quelt_core::storage;

quelt_core::util::log::Logger& config_log() {
    static auto& lg = quelt_core::util::log::logger("quelt_terminal::storage::config");
    return lg;
}

struct LoadedConfig {
    Config config;
    // False when the file on disk must be left as it is: it could not be
    // read, or its unreadable content could not be moved aside first.
    bool may_write = true;
};

// Blanks and comments hold no settings: such a file is set aside like any
// other unreadable one instead of passing silently for the defaults.
bool holds_a_document(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(pos, end - pos);
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') return true;
        pos = end + 1;
    }
    return false;
}

io::StorageResult<Config> read_config() {
    auto bytes = io::read_file(io::resolve_data_path(config_file_path));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!holds_a_document(*bytes))
        return std::unexpected(io::StorageError{
            io::StorageError::Decode{quelt_core::codec::DecodeError::custom("EOF while parsing a value")}});
    return io::detail::decode<Config>(*bytes, io::StorageFormat::Yaml);
}

LoadedConfig load_config() {
    auto read = read_config();
    if (read) return {std::move(*read), true};
    LoadedConfig loaded{Config{}, false};
    // The default is written once, below, after it has been settled; the
    // storage layer calls this only where replacing the file is safe.
    io::detail::recover_from_load_failure(config_file_path, "Config", true, read.error(), [&] {
        loaded.may_write = true;
        return io::StorageResult<void>{};
    });
    return loaded;
}

}  // namespace

Config load_config_and_hotkeys() {
    auto [config, may_write] = load_config();
    quelt_core::storage::config::settle_loaded_config(config);
    // Written at every start, so the file always holds the current form.
    if (may_write)
        if (auto saved = io::save_record(config_file_path, config); !saved)
            config_log().error("Failed to save config", {{"error", saved.error().to_string()}});

    auto hotkeys = io::load_or_default<quelt_core::storage::config::Hotkeys>(hotkeys_file_path, "Hotkeys");
    // Reading the file completes the order-book bindings; a default made in
    // memory must hold the same, or the next start would see other hotkeys.
    quelt_core::storage::config::complete_order_book_hotkeys(hotkeys.order_book);
    if (auto saved = io::save_record(hotkeys_file_path, hotkeys); !saved)
        config_log().error("Failed to save hotkeys", {{"error", saved.error().to_string()}});
    config.hotkeys = std::move(hotkeys);
    return std::move(config);
}

}  // namespace quelt_terminal::storage
