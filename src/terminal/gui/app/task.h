// src/terminal/gui/app/task.h
#pragma once

// What an update hands back to the event loop, and the windows it asks the
// loop to open.

#include <optional>
#include <utility>
#include <vector>

#include "terminal/gui/app/app_message.h"

namespace quelt_terminal::gui::app {

// A window an update asks the event loop to open: the main window at boot,
// a torn-off window later. The loop creates it with the application's
// title, theme and scale, and hands `opened(id)` to the update once it
// exists.
struct OpenWindowRequest {
    WindowId id = 0;
    // Logical pixels, before the scale factor.
    float width = 1600.0f;
    float height = 900.0f;
    // None: the system's placement.
    std::optional<std::pair<float, float>> position;
    bool maximized = false;
    AppMessage (*opened)(WindowId) = nullptr;
};

// A fresh id for a window about to be opened; never reused in a run.
[[nodiscard]] WindowId allocate_window_id();

// What an update hands back to the event loop: messages it handles right
// after those already queued, windows to open or close, and whether the run
// ends.
struct Task {
    std::vector<AppMessage> messages;
    std::vector<OpenWindowRequest> open_windows;
    std::vector<WindowId> close_windows;
    bool exit = false;

    [[nodiscard]] static Task none() { return {}; }
    [[nodiscard]] static Task message(AppMessage m) {
        Task t;
        t.messages.push_back(std::move(m));
        return t;
    }
    [[nodiscard]] static Task end_run() {
        Task t;
        t.exit = true;
        return t;
    }
};

}  // namespace quelt_terminal::gui::app
