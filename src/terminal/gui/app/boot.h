// src/terminal/gui/app/boot.h
#pragma once

// The window event loop of the application: builds the runtime and the
// `App`, opens the main window and runs passes until an update ends the
// run. One pass handles every queued message through the update wrapper,
// brings each window's scale and colours up to date, draws each window and
// then sleeps in SDL until an event, a wake-up from a background task or
// the next tick (brought forward when a toast runs out sooner). The core's
// notification and sound hooks are installed for the run. A close request of the main window, SIGTERM and SIGINT all
// arrive as the main window's close request, so the exit path is one.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "terminal/gui/shell.h"
#include "terminal/startup.h"
#include "terminal/storage/state.h"

namespace quelt_terminal::gui::app {

struct ToolkitSettings {
    std::string font_path = kDefaultFontPath;
    float text_size = kBaseFontSize;
    bool antialiasing = true;
    bool vsync = true;
};

struct BootOptions {
    // After this many drawn frames the main window is asked to close, the
    // same way the user closes it (0: run until asked).
    int max_frames = 0;
};

// The main window as it opens: the stored size; the stored position with
// its maximized flag, or the system's placement with `start_maximized`.
struct MainWindowSettings {
    float width = storage::default_window_width;
    float height = storage::default_window_height;
    std::optional<std::pair<float, float>> position;
    bool maximized = false;
    friend bool operator==(const MainWindowSettings&, const MainWindowSettings&) = default;
};

[[nodiscard]] MainWindowSettings main_window_settings(const storage::WindowGeometry& geometry, bool start_maximized);

// When the loop must wake for its next Tick: the tick's own time, or the
// moment a toast runs out when that comes first.
[[nodiscard]] std::chrono::steady_clock::time_point wake_deadline(
    std::chrono::steady_clock::time_point next_tick, std::optional<std::chrono::steady_clock::time_point> toast_expiry);

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Moves a window of the given size into the usable bounds, so a position
// stored on a display that is gone does not open the window out of reach.
// A window larger than the bounds keeps its top-left corner inside them.
[[nodiscard]] std::pair<int, int> clamp_to_bounds(int x, int y, int width, int height, ScreenRect bounds);

// Runs the application until it ends; the error is the text of a failure
// of the runtime or of the graphics.
[[nodiscard]] std::expected<void, std::string> boot_application(const ToolkitSettings& settings, StartupState state,
                                                                 BootOptions options = {});

}  // namespace quelt_terminal::gui::app
