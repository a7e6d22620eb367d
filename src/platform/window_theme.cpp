// src/platform/window_theme.cpp
#include "platform/window_theme.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace quelt_platform {

bool set_window_dark_theme(SDL_Window* window, bool dark) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom property = XInternAtom(display, "_GTK_THEME_VARIANT", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const char* value = dark ? "dark" : "light";
    XChangeProperty(display, info.info.x11.window, property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), static_cast<int>(std::strlen(value)));
    XFlush(display);
    return true;
#else
    (void)window;
    (void)dark;
    return false;
#endif
}

}  // namespace quelt_platform
