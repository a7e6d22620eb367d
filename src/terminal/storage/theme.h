// src/terminal/storage/theme.h
#pragma once

// The themes the interface can be drawn in and the one in use. Only the
// built-in Dark theme exists so far; user themes and the theme settings
// file join it later.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_terminal::storage {

inline constexpr std::string_view dark_theme_failed_text = "Load Dark theme failed.";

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

// The built-in themes with the active one resolved; an error only when the
// compiled-in Dark theme is unusable.
[[nodiscard]] std::expected<ThemeStore, std::string> load_themes();

}  // namespace quelt_terminal::storage
