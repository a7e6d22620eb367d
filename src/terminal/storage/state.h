// src/terminal/storage/state.h
#pragma once

// The window and tab state as start-up hands it on: the main window's
// geometry and the volumes remembered per symbol ("state/symbols.ron").

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/volumes.h"
#include "core/storage/io.h"

namespace quelt_terminal::storage {

inline constexpr std::string_view symbols_state_path = "state/symbols.ron";
inline constexpr float default_window_width = 1600.0F;
inline constexpr float default_window_height = 900.0F;

// The main window's place in logical pixels; no position means the system
// places it.
struct WindowGeometry {
    std::optional<std::pair<float, float>> position;
    float width = default_window_width;
    float height = default_window_height;
    bool maximized = false;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Sizes and places come from files: a size that is not a positive finite
// number takes the default, a position with a non-finite coordinate is
// dropped.
[[nodiscard]] WindowGeometry sanitized(WindowGeometry geometry);

struct SymbolVolumesEntry {
    std::optional<quelt_core::exchanges::types::Volumes> volumes_base;
    std::optional<quelt_core::exchanges::types::Volumes> volumes_quote;
    friend bool operator==(const SymbolVolumesEntry&, const SymbolVolumesEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(SymbolVolumesEntry, (), (volumes_base, volumes_quote))

struct SymbolVolumes {
    std::map<std::string, SymbolVolumesEntry> symbols;
    friend bool operator==(const SymbolVolumes&, const SymbolVolumes&) = default;
};
BOOST_DESCRIBE_STRUCT(SymbolVolumes, (), (symbols))

struct StateDefaultsRules {
    static constexpr bool all_defaults = true;
};
StateDefaultsRules codec_rules(const SymbolVolumesEntry*);
StateDefaultsRules codec_rules(const SymbolVolumes*);

struct WindowState {
    WindowGeometry main_window;
    SymbolVolumes symbol_volumes;
};

// The per-symbol volumes by the load-or-default rule (label "Symbol
// volumes") and the default geometry, as no window is stored yet; the
// outcome is that of the symbols file, which may be written back only when
// it allows. Never fails.
[[nodiscard]] quelt_core::storage::Loaded<WindowState> load_window_state();
[[nodiscard]] quelt_core::storage::StorageResult<void> save_symbol_volumes(const SymbolVolumes& volumes);

// Forgets every symbol's quote volumes; base volumes and entries stay.
void drop_quote_volumes(SymbolVolumes& volumes);

}  // namespace quelt_terminal::storage

QUELT_DECLARE_RECORD_CODEC(quelt_terminal::storage::SymbolVolumes, ron)
