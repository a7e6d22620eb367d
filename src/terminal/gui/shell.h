#pragma once

#include <expected>
#include <string>

namespace quelt_terminal::gui {

// Options of the window shell; tests shorten the run to a few frames.
struct ShellOptions {
    std::string title = "Quelt Terminal";
    int width = 1600;
    int height = 900;
    // Stop after this many frames (0: run until the window is closed).
    int max_frames = 0;
};

// Opens the main window (SDL2, OpenGL 3, Dear ImGui with Noto Sans and its
// Cyrillic glyphs), draws until it is closed, and tears everything down.
[[nodiscard]] std::expected<void, std::string> run_shell(const ShellOptions& options);

}  // namespace quelt_terminal::gui
