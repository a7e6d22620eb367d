// src/platform/window_theme.h
#pragma once

struct SDL_Window;

namespace quelt_platform {

// Tells the window system whether the window's frame and system parts
// should be drawn dark or light. On X11 this is the window's
// "_GTK_THEME_VARIANT" property; elsewhere nothing is done. Returns whether
// the setting was handed to the window system.
bool set_window_dark_theme(SDL_Window* window, bool dark);

}  // namespace quelt_platform
