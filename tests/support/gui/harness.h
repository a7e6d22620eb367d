#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "terminal/gui/shell.h"

namespace quelt_test {

struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// A frame read back from the window, rows top to bottom, 4 bytes a pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] Pixel at(int x, int y) const;
};

// The harness clears every frame to this, so anything else was drawn.
inline constexpr Pixel kBackground{0, 0, 0, 255};

struct RenderRequest {
    int width = 640;
    int height = 400;
    // ImGui lays a new window out on its first frame and shows it on a later
    // one, so a single frame can come back empty.
    int frames = 3;
    float scale = 1.0f;
    // Written as a PNG when not empty.
    std::filesystem::path png;
};

// Opens a window of the request's size, draws `view` for that many frames
// inside a full-size, undecorated host window without a background, and
// returns the last frame.
[[nodiscard]] std::expected<Image, std::string> render_view(const std::function<void()>& view,
                                                            const RenderRequest& request = {});

// Draws `view` as given (no host window) in an open window for that many
// frames, clearing to kBackground, and returns the last frame.
[[nodiscard]] std::expected<Image, std::string> render_frames(quelt_terminal::gui::WindowShell& window,
                                                              const std::function<void()>& view, int frames);

// Reads the back buffer of the window whose frame was just rendered: call
// between WindowShell::render() and present().
[[nodiscard]] Image read_back_buffer(const quelt_terminal::gui::WindowShell& window);

[[nodiscard]] std::expected<void, std::string> write_png(const Image& image, const std::filesystem::path& path);

[[nodiscard]] std::size_t count_non_background(const Image& image, Pixel background = kBackground);

// Pixels that differ between two frames of the same size; an error otherwise.
[[nodiscard]] std::expected<std::size_t, std::string> count_differing_pixels(const Image& a, const Image& b);

}  // namespace quelt_test
