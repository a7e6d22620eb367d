// src/terminal/storage/config.cpp
#include "terminal/storage/config.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/codec/yaml.h"
#include "core/storage/io.h"
#include "core/util/log.h"

namespace quelt_terminal::storage {

namespace {

namespace io = quelt_core::storage;

quelt_core::util::log::Logger& config_log() {
    static auto& lg = quelt_core::util::log::logger("quelt_terminal::storage::config");
    return lg;
}

// The top-level keys of a settings document: how many name a section of the
// record and how many do not.
struct TopLevelKeys {
    std::size_t known = 0;
    std::size_t unknown = 0;
};

}  // namespace
}  // namespace quelt_terminal::storage

template <>
struct quelt_core::codec::Codec<quelt_terminal::storage::TopLevelKeys> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_terminal::storage::TopLevelKeys& out) {
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if (*kind != ValueKind::map) return r.skip_value();
        if (auto hint = r.begin_map(); !hint) return std::unexpected(std::move(hint.error()));
        const auto& info = record_info<quelt_terminal::storage::Config>();
        for (;;) {
            auto more = r.map_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
            auto key = r.read_string();
            if (!key) return std::unexpected(std::move(key.error()));
            if (auto value = r.map_value(); !value) return value;
            if (auto skipped = r.skip_value(); !skipped) return skipped;
            ++(info.match(*key) == info.unknown() ? out.unknown : out.known);
        }
    }
};

namespace quelt_terminal::storage {
namespace {

io::StorageError undecodable(std::string text) {
    return io::StorageError{io::StorageError::Decode{quelt_core::codec::DecodeError::custom(std::move(text))}};
}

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

// Every section of the record has a default, so any mapping reads. One
// whose keys are all foreign (another file's content, or anchors and
// aliases piled up under made-up names) holds no setting of this program:
// it is set aside, not silently rewritten as the defaults.
bool holds_no_setting(std::string_view text) {
    const auto keys = quelt_core::codec::from_yaml<TopLevelKeys>(text);
    return keys && keys->known == 0 && keys->unknown > 0;
}

io::StorageResult<Config> read_config() {
    auto bytes = io::read_stored_file(io::resolve_data_path(config_file_path));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!holds_a_document(*bytes)) return std::unexpected(undecodable("EOF while parsing a value"));
    auto config = io::detail::decode<Config>(*bytes, io::StorageFormat::Yaml);
    if (config && holds_no_setting(*bytes))
        return std::unexpected(undecodable("no known settings section (general, panes, visibility, sounds)"));
    return config;
}

io::Loaded<Config> load_config() {
    auto read = read_config();
    if (read) return {std::move(*read), io::LoadOutcome::read};
    // Built in place: a moved temporary of this large record trips a false
    // uninitialised-use warning in g++ 12.
    io::Loaded<Config> loaded;
    // The default is written once, below, after it has been settled.
    loaded.outcome = io::detail::recover_from_load_failure(config_file_path, "Config", true, read.error(),
                                                           [] { return io::StorageResult<void>{}; });
    return loaded;
}

}  // namespace

Config load_config_and_hotkeys() {
    auto [config, config_outcome] = load_config();
    quelt_core::storage::config::settle_loaded_config(config);
    // Written at every start, so the file always holds the current form;
    // never over a file that was not read and not moved aside.
    if (io::may_replace(config_outcome))
        if (auto saved = io::save_record(config_file_path, config); !saved)
            config_log().error("Failed to save config", {{"error", saved.error().to_string()}});

    using quelt_core::storage::config::Hotkeys;
    auto [hotkeys, hotkeys_outcome] = io::load_record<Hotkeys>(hotkeys_file_path, "Hotkeys");
    // Bindings of an older layout are not carried over: the defaults take
    // their place.
    if (hotkeys.version < quelt_core::storage::config::hotkeys_version) hotkeys = Hotkeys{};
    // Reading the file completes the order-book bindings; a default made in
    // memory must hold the same, or the next start would see other hotkeys.
    quelt_core::storage::config::complete_order_book_hotkeys(hotkeys.order_book);
    if (io::may_replace(hotkeys_outcome))
        if (auto saved = io::save_record(hotkeys_file_path, hotkeys); !saved)
            config_log().error("Failed to save hotkeys", {{"error", saved.error().to_string()}});
    config.hotkeys = std::move(hotkeys);
    return std::move(config);
}

}  // namespace quelt_terminal::storage
