// src/terminal/gui/app/boot.h
#pragma once

// The window event loop of the application: builds the runtime and the
// `App`, opens the main window and runs passes until an update ends the
// run. One pass handles every queued message through the update wrapper,
// opens and closes the windows the updates asked for, brings each window's
// title, scale and colours up to date, draws each window and then sleeps
// in SDL until an event, a wake-up from a background task or the next tick
// (brought forward when a toast runs out sooner). The core's notification
// and sound hooks are installed for the run. A close request of the main
// window, SIGTERM and SIGINT all arrive as the main window's close request,
// so the exit path is one. Closing windows never ends the run: only an
// update that asks for the end does.

#include <chrono>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/gui/app/app_message.h"
#include "terminal/gui/app/outbox.h"
#include "terminal/gui/app/services.h"
#include "terminal/gui/app/task.h"
#include "terminal/gui/app/window_state.h"
#include "terminal/gui/shell.h"
#include "terminal/storage/state.h"

namespace quelt_terminal {
struct StartupState;
}

namespace quelt_terminal::gui::app {

struct ToolkitSettings {
    std::string font_path = kDefaultFontPath;
    // Logical pixels, before the scale factor.
    float text_size = kBaseFontSize;
    bool antialiasing = true;
    bool vsync = true;
};

struct BootOptions {
    // After this many drawn frames the main window is asked to close, the
    // same way the user closes it (0: run until asked).
    int max_frames = 0;
    // The addresses the services use; tests keep the defaults, which send no
    // telemetry.
    ServiceSettings services;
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

// The request that opens the main window; once open it yields
// MainWindowOpened with `id`.
[[nodiscard]] OpenWindowRequest main_window_request(WindowId id, const MainWindowSettings& settings);

// The application icon as compiled into the program (a PNG).
[[nodiscard]] std::span<const unsigned char> app_icon_png();

// What a window was last sent, so that its title, scale and system theme
// go out again only when they change. A window is created with its title,
// so that one counts as sent; the scale starts as not a number so the
// first pass applies it.
struct WindowSync {
    std::string title;
    float scale = std::numeric_limits<float>::quiet_NaN();
    std::optional<bool> dark;
};

struct WindowChanges {
    std::optional<std::string> title;
    std::optional<float> scale;
    std::optional<bool> dark;
};

// What to send to a window for these values, remembered in `sent` as sent.
[[nodiscard]] WindowChanges window_changes(WindowSync& sent, std::string_view title, float scale, bool dark);

// The application as the event loop sees it. boot_application binds these
// to the `App`; a test can drive the loop with its own.
struct LoopProgram {
    // The window whose close request SIGTERM, SIGINT and the frame limit
    // stand for.
    WindowId main_window = 0;
    std::function<Task(AppMessage)> update;
    // Draws one window between the shell's frame calls; what the user asks
    // for goes into the frame's outbox, handled after the frame in order.
    std::function<void(WindowId, Outbox&)> view;
    std::function<std::string(WindowId)> title;
    std::function<float(WindowId)> scale_factor;
    std::function<ToolkitTheme(WindowId)> theme;
    // What background work left since the last pass.
    std::function<std::vector<AppMessage>()> drain;
    // Installs the function that wakes the loop when background work leaves
    // something; an empty one uninstalls it.
    std::function<void(std::function<void()>)> set_waker;
    std::function<std::chrono::steady_clock::duration()> tick_period;
    std::function<std::optional<std::chrono::steady_clock::time_point>()> next_toast_expiry;
};

// Runs passes from `first` until an update ends the run. The error is the
// text of a window that could not be opened or rescaled.
[[nodiscard]] std::expected<void, std::string> run_window_loop(const ToolkitSettings& settings,
                                                               const LoopProgram& program, Task first,
                                                               BootOptions options = {});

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
