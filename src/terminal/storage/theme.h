// src/terminal/storage/theme.h
#pragma once

// The themes the interface can be drawn in and the one in use, remembered
// by name in "theme_settings.ron". Only the built-in Dark theme exists so
// far; the other built-in palettes and user themes join it later.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"

namespace quelt_terminal::storage {

inline constexpr std::string_view dark_theme_failed_text = "Load Dark theme failed.";
inline constexpr std::string_view theme_settings_path = "theme_settings.ron";
inline constexpr std::string_view dark_theme_name = "Dark";

// Which theme is active, by name.
struct ThemeSettings {
    std::string active_name{dark_theme_name};
    friend bool operator==(const ThemeSettings&, const ThemeSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(ThemeSettings, (), (active_name))

struct Rgba {
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    float a = 1.0F;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The six colours every widget's colours derive from.
struct Palette {
    Rgba background;
    Rgba text;
    Rgba primary;
    Rgba success;
    Rgba danger;
    Rgba warning;
    bool dark = true;
    friend bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
    std::string name;
    Palette palette;
    friend bool operator==(const Theme&, const Theme&) = default;
};

struct ThemeStore {
    std::vector<Theme> themes;
    Theme active;
};

// Writes the active theme's name to "theme_settings.ron".
[[nodiscard]] std::expected<void, std::string> save_theme_settings(std::string_view active_name);

// The built-in themes with the active one resolved from the theme settings
// (written with "Dark" when missing or unreadable; a former name is mapped
// once and written back; a name no theme has falls back to Dark with a
// warning and stays stored, so the next start tries it again). An error
// only when the compiled-in Dark theme is unusable.
[[nodiscard]] std::expected<ThemeStore, std::string> load_themes();

}  // namespace quelt_terminal::storage

QUELT_DECLARE_RECORD_CODEC(quelt_terminal::storage::ThemeSettings, ron)
