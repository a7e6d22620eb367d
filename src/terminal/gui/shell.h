#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// SDL and ImGui stay out of this header: every GUI file includes it.
struct SDL_Window;
union SDL_Event;
struct ImFont;
struct ImGuiContext;

namespace quelt_terminal::gui {

// Holds SDL's video, event and timer subsystems. SDL counts holders, so each
// window and the event loop keep one and the subsystems stop with the last.
// While held, SIGINT and SIGTERM arrive as SDL_QUIT events.
class SdlVideo {
public:
    [[nodiscard]] static std::expected<SdlVideo, std::string> acquire();

    SdlVideo(SdlVideo&& other) noexcept;
    SdlVideo& operator=(SdlVideo&& other) noexcept;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo();

private:
    SdlVideo() = default;
    void release() noexcept;

    bool held_ = false;
};

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
// Geometric shapes and other signs that the text font lacks.
inline constexpr const char* kDefaultSymbolsFontPath = "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf";
inline constexpr float kBaseFontSize = 16.0f;

struct WindowOptions {
    std::string title = "Quelt Terminal";
    // Logical pixels; the window is created at this size times `scale`.
    int width = 1600;
    int height = 900;
    float scale = 1.0f;
    // Logical pixels; fonts are built at this size times `scale`.
    float text_size = kBaseFontSize;
    bool vsync = true;
    // Multisampling (4 samples); dropped when the system cannot give a
    // context with it, as software renderers may not.
    bool antialiasing = true;
    std::string font_path = kDefaultFontPath;
    // Merged into the text font; without it those signs show as boxes, so
    // a missing file is no error.
    std::string symbols_font_path = kDefaultSymbolsFontPath;
};

struct ClearColor {
    float r = 0.08f;
    float g = 0.08f;
    float b = 0.09f;
    float a = 1.0f;
};

// A window icon as RGBA pixels, rows top to bottom.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// None when the bytes are not an image stb_image can read.
[[nodiscard]] std::optional<IconImage> decode_icon(std::span<const unsigned char> png);

struct DrawableSize {
    int width = 0;
    int height = 0;
};

// One top-level window: an SDL window with its own OpenGL 3.3 core context
// and its own ImGui context and font atlas (Noto Sans, Latin and Cyrillic).
// The atlas is not shared between windows: each GL context would need its
// own texture of it, and windows are few, so each builds its own.
// The event loop owns the windows; per pass it routes each SDL event with
// handle_event, then draws every window between begin_frame and end_frame.
// Everything runs on the main thread.
class WindowShell {
public:
    [[nodiscard]] static std::expected<WindowShell, std::string> open(const WindowOptions& options);

    WindowShell(WindowShell&& other) noexcept;
    WindowShell& operator=(WindowShell&& other) noexcept;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;
    ~WindowShell();

    // SDL's id of the window, as carried by its window, key and mouse events.
    [[nodiscard]] std::uint32_t id() const;

    // Feeds the event to this window's ImGui when it is addressed to this
    // window or to no window in particular; returns whether it was. Call
    // outside a frame: it makes this window's ImGui context current.
    bool handle_event(const SDL_Event& event);

    // Makes this window's GL and ImGui contexts current and starts an ImGui
    // frame; the view's ImGui calls go between this and end_frame.
    void begin_frame();
    // render() draws the frame into the back buffer, present() shows it;
    // a test reads the back buffer between the two.
    void render();
    void present();
    void end_frame();

    // Rebuilds the font atlas at the text size times `scale`; outside a frame.
    [[nodiscard]] std::expected<void, std::string> set_scale(float scale);
    [[nodiscard]] float scale() const;

    void set_clear_color(ClearColor color);
    // The default colour of this window's text.
    void set_text_color(ClearColor color);
    void set_icon(const IconImage& icon);
    // Whether the context was made with multisampling.
    [[nodiscard]] bool multisampled() const;
    [[nodiscard]] DrawableSize drawable_size() const;
    [[nodiscard]] ImFont* font() const;
    [[nodiscard]] ImGuiContext* imgui_context() const;
    [[nodiscard]] SDL_Window* sdl_window() const;

private:
    struct Impl;
    explicit WindowShell(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

// The bounded run behind `quelt-terminal --frames N` and the plain run until
// SDL_QUIT (window closed, SIGINT, SIGTERM).
struct ShellOptions {
    WindowOptions window;
    // Stop after this many frames (0: run until quit).
    int max_frames = 0;
    // Draws the content of the main window each frame; none shows the title.
    std::function<void()> view;
};

[[nodiscard]] std::expected<void, std::string> run_shell(const ShellOptions& options);

}  // namespace quelt_terminal::gui
