#include "terminal/gui/shell.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt_terminal::gui {
namespace {

constexpr Uint32 kSdlSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
constexpr const char* kGlslVersion = "#version 330 core";
// Between frames of the plain run the loop sleeps in SDL until an event or
// this many milliseconds pass, so an idle window costs no processor.
constexpr int kIdleWaitMs = 16;

std::string sdl_error(const char* call) { return std::string(call) + ": " + SDL_GetError(); }

// Mesa's rasterizers that run on the processor, by the names they report.
// Asks the current context.
bool is_software_renderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (name == nullptr) return false;
    const std::string_view renderer(name);
    for (const std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(soft) != std::string_view::npos) return true;
    return false;
}

std::expected<std::vector<unsigned char>, std::string> read_font(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("font " + path + ": cannot be read");
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // ImGui asserts (and so aborts) on data that is not a font; refuse it here
    // by the sfnt signature instead.
    static constexpr unsigned char kSignatures[][4] = {
        {0x00, 0x01, 0x00, 0x00}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}};
    for (const auto& signature : kSignatures) {
        if (bytes.size() >= 12 && std::memcmp(bytes.data(), signature, 4) == 0) return bytes;
    }
    return std::unexpected("font " + path + ": not a TrueType or OpenType file");
}

// The window an event is addressed to; none for application-wide events.
std::optional<Uint32> event_window_id(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return event.drop.windowID;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<IconImage> decode_icon(std::span<const unsigned char> png) {
    if (png.empty() || png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    return IconImage{width, height, std::vector<unsigned char>(pixels.get(), pixels.get() + bytes)};
}

// ---- SdlVideo ----

std::expected<SdlVideo, std::string> SdlVideo::acquire() {
    if (SDL_InitSubSystem(kSdlSubsystems) != 0) return std::unexpected(sdl_error("SDL_InitSubSystem"));
    SdlVideo video;
    video.held_ = true;
    return video;
}

SdlVideo::SdlVideo(SdlVideo&& other) noexcept : held_(std::exchange(other.held_, false)) {}

SdlVideo& SdlVideo::operator=(SdlVideo&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

SdlVideo::~SdlVideo() { release(); }

void SdlVideo::release() noexcept {
    if (std::exchange(held_, false)) SDL_QuitSubSystem(kSdlSubsystems);
}

// ---- WindowShell ----

struct WindowShell::Impl {
    // Declared first so it is released last, after the window is gone.
    SdlVideo video;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    bool sdl_backend = false;
    bool gl_backend = false;
    std::vector<unsigned char> font_bytes;
    std::vector<unsigned char> symbols_bytes;
    ImFont* font = nullptr;
    float scale = 1.0f;
    float text_size = kBaseFontSize;
    bool multisampled = false;
    ClearColor clear_color;

    explicit Impl(SdlVideo v) : video(std::move(v)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Backends first (they need both contexts), then ImGui, GL, the window.
    ~Impl() {
        if (window != nullptr && gl != nullptr) SDL_GL_MakeCurrent(window, gl);
        if (imgui != nullptr) {
            ImGui::SetCurrentContext(imgui);
            if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
            if (sdl_backend) ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(imgui);
        }
        if (gl != nullptr) SDL_GL_DeleteContext(gl);
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    void make_current() {
        SDL_GL_MakeCurrent(window, gl);
        ImGui::SetCurrentContext(imgui);
    }

    // With this window's contexts current.
    std::expected<void, std::string> build_font(float new_scale) {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        ImFontConfig config;
        // The bytes live in Impl, so the atlas can be rebuilt at another scale.
        config.FontDataOwnedByAtlas = false;
        font = io.Fonts->AddFontFromMemoryTTF(font_bytes.data(), static_cast<int>(font_bytes.size()),
                                              text_size * new_scale, &config,
                                              io.Fonts->GetGlyphRangesCyrillic());
        if (font != nullptr && !symbols_bytes.empty()) {
            // Arrows, technical signs, geometric shapes, symbols, dingbats.
            static const ImWchar symbol_ranges[] = {0x2190, 0x21FF, 0x2300, 0x23FF, 0x25A0, 0x27BF, 0};
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.FontDataOwnedByAtlas = false;
            io.Fonts->AddFontFromMemoryTTF(symbols_bytes.data(), static_cast<int>(symbols_bytes.size()),
                                           text_size * new_scale, &merge, symbol_ranges);
        }
        if (font == nullptr || !io.Fonts->Build()) return std::unexpected(std::string("font atlas: cannot be built"));
        scale = new_scale;
        return {};
    }
};

WindowShell::WindowShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowShell::WindowShell(WindowShell&& other) noexcept = default;
WindowShell& WindowShell::operator=(WindowShell&& other) noexcept = default;
WindowShell::~WindowShell() = default;

std::expected<WindowShell, std::string> WindowShell::open(const WindowOptions& options) {
    if (!std::isfinite(options.scale) || options.scale <= 0.0f) {
        return std::unexpected(std::string("window scale must be a positive number"));
    }
    if (!std::isfinite(options.text_size) || options.text_size <= 0.0f) {
        return std::unexpected(std::string("text size must be a positive number"));
    }
    auto font_bytes = read_font(options.font_path);
    if (!font_bytes) return std::unexpected(std::move(font_bytes.error()));
    auto video = SdlVideo::acquire();
    if (!video) return std::unexpected(std::move(video.error()));
    auto impl = std::make_unique<Impl>(std::move(*video));
    impl->font_bytes = std::move(*font_bytes);
    impl->text_size = options.text_size;
    if (auto symbols = read_font(options.symbols_font_path)) impl->symbols_bytes = std::move(*symbols);

    const int width = static_cast<int>(std::lround(options.width * options.scale));
    const int height = static_cast<int>(std::lround(options.height * options.scale));
    // A plain window first: whether multisampling is worth it depends on the
    // renderer, which only a context can tell. On a software renderer four
    // samples a pixel cost more than a frame's budget (and its first frame
    // waits for their shaders) for edges that ImGui already smooths itself,
    // so the plain window stays; on a GPU it is replaced by a multisampled
    // one, or kept when the system refuses one. The first window learns the
    // renderer for the rest of the run. Windows open hidden, so a replaced
    // one is never seen.
    static std::optional<bool> software_renderer;
    const auto make = [&](bool multisample) -> bool {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
        SDL_Window* window = SDL_CreateWindow(
            options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return false;
        SDL_GLContext gl = SDL_GL_CreateContext(window);
        if (gl == nullptr) {
            SDL_DestroyWindow(window);
            return false;
        }
        if (impl->gl != nullptr) SDL_GL_DeleteContext(impl->gl);
        if (impl->window != nullptr) SDL_DestroyWindow(impl->window);
        impl->window = window;
        impl->gl = gl;
        impl->multisampled = multisample;
        return true;
    };
    const bool want_multisampling = options.antialiasing && software_renderer != true;
    if (!(want_multisampling && software_renderer == false && make(true))) {
        if (!make(false)) return std::unexpected(sdl_error("SDL_CreateWindow or SDL_GL_CreateContext"));
        if (want_multisampling && !software_renderer.has_value()) {
            software_renderer = is_software_renderer();
            // A refusal leaves the plain window in place.
            if (!*software_renderer) (void)make(true);
        }
    }
    // Later windows must not inherit this window's choice by accident.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    if (SDL_GL_MakeCurrent(impl->window, impl->gl) != 0) return std::unexpected(sdl_error("SDL_GL_MakeCurrent"));
    // A missing swap control only means frames are not paced by the display.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    IMGUI_CHECKVERSION();
    impl->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // layout is our own stored state, not imgui.ini
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (auto built = impl->build_font(options.scale); !built) return std::unexpected(std::move(built.error()));
    impl->sdl_backend = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->gl);
    if (!impl->sdl_backend) return std::unexpected(std::string("ImGui SDL2 backend: cannot start"));
    impl->gl_backend = ImGui_ImplOpenGL3_Init(kGlslVersion);
    if (!impl->gl_backend) return std::unexpected(std::string("ImGui OpenGL3 backend: cannot start"));
    SDL_ShowWindow(impl->window);
    return WindowShell(std::move(impl));
}

std::uint32_t WindowShell::id() const { return SDL_GetWindowID(impl_->window); }

bool WindowShell::handle_event(const SDL_Event& event) {
    // ImGui's SDL backend takes every event it is given, whatever the window.
    if (const auto target = event_window_id(event); target && *target != id()) return false;
    ImGui::SetCurrentContext(impl_->imgui);
    ImGui_ImplSDL2_ProcessEvent(&event);
    return true;
}

void WindowShell::begin_frame() {
    impl_->make_current();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void WindowShell::render() {
    ImGui::Render();
    const DrawableSize size = drawable_size();
    glViewport(0, 0, size.width, size.height);
    const ClearColor& c = impl_->clear_color;
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void WindowShell::present() { SDL_GL_SwapWindow(impl_->window); }

void WindowShell::end_frame() {
    render();
    present();
}

std::expected<void, std::string> WindowShell::set_scale(float scale) {
    if (!std::isfinite(scale) || scale <= 0.0f) {
        return std::unexpected(std::string("window scale must be a positive number"));
    }
    impl_->make_current();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    auto built = impl_->build_font(scale);
    // The old texture is gone either way; upload whatever atlas now stands.
    ImGui_ImplOpenGL3_CreateFontsTexture();
    return built;
}

float WindowShell::scale() const { return impl_->scale; }

void WindowShell::set_clear_color(ClearColor color) { impl_->clear_color = color; }

void WindowShell::set_text_color(ClearColor color) {
    ImGui::SetCurrentContext(impl_->imgui);
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(color.r, color.g, color.b, color.a);
}

void WindowShell::set_icon(const IconImage& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return;
    }
    // SDL copies the pixels, so the surface only borrows them for the call.
    auto* pixels = const_cast<unsigned char*>(icon.rgba.data());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, icon.width, icon.height, 32, icon.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(impl_->window, surface);
    SDL_FreeSurface(surface);
}

bool WindowShell::multisampled() const { return impl_->multisampled; }

DrawableSize WindowShell::drawable_size() const {
    DrawableSize size;
    SDL_GL_GetDrawableSize(impl_->window, &size.width, &size.height);
    return size;
}

ImFont* WindowShell::font() const { return impl_->font; }
ImGuiContext* WindowShell::imgui_context() const { return impl_->imgui; }
SDL_Window* WindowShell::sdl_window() const { return impl_->window; }

// ---- the bounded run ----

namespace {

void draw_title(const std::string& title) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(title.c_str());
    ImGui::End();
}

bool is_quit(const SDL_Event& event, Uint32 window_id) {
    if (event.type == SDL_QUIT) return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
           event.window.windowID == window_id;
}

}  // namespace

std::expected<void, std::string> run_shell(const ShellOptions& options) {
    auto window = WindowShell::open(options.window);
    if (!window) return std::unexpected(std::move(window.error()));
    const bool bounded = options.max_frames > 0;
    bool running = true;
    for (int frame = 0; running; ++frame) {
        SDL_Event event;
        bool has_event = bounded ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, kIdleWaitMs) != 0;
        for (; has_event; has_event = SDL_PollEvent(&event) != 0) {
            window->handle_event(event);
            if (is_quit(event, window->id())) running = false;
        }
        if (!running) break;
        window->begin_frame();
        if (options.view) options.view();
        else draw_title(options.window.title);
        window->end_frame();
        if (bounded && frame + 1 >= options.max_frames) running = false;
    }
    return {};
}

}  // namespace quelt_terminal::gui
