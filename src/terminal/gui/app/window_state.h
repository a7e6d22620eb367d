// src/terminal/gui/app/window_state.h
#pragma once

// What the application keeps of each of its windows, and the theme and
// title every window is drawn with.

#include <string>
#include <string_view>

#include "terminal/storage/theme.h"

namespace quelt_terminal::gui::app {

inline constexpr std::string_view app_title_text = "Quelt Terminal";
inline constexpr std::string_view toolkit_theme_name = "Quelt Terminal";

// The theme every window is drawn with, made from the active theme.
struct ToolkitTheme {
    std::string name;
    storage::Palette palette;
};

// The dialogs and tabs of one window; filled in with the tabs and modals.
struct Modals {};
struct Tabs {};

struct AppWindow {
    Modals modals;
    Tabs tabs;
    bool focused = false;
};

}  // namespace quelt_terminal::gui::app
