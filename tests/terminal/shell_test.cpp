#include <gtest/gtest.h>
#include <imgui.h>
#include <SDL.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/gui/harness.h"
#include "terminal/gui/app/boot.h"
#include "terminal/gui/shell.h"

namespace {

using quelt_terminal::gui::ShellOptions;
using quelt_terminal::gui::WindowOptions;
using quelt_terminal::gui::WindowShell;

WindowOptions small_window() { return {.title = "shell test", .width = 320, .height = 200, .vsync = false}; }

std::function<void()> text_view(const char* text) {
    return [text] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGui::TextUnformatted(text);
        ImGui::End();
    };
}

TEST(Shell, OpensDrawsClosesAndOpensAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto window = WindowShell::open(small_window());
        ASSERT_TRUE(window.has_value()) << window.error();
        const auto image = quelt_test::render_frames(*window, text_view("Стакан заявок"), 3);
        ASSERT_TRUE(image.has_value()) << image.error();
        EXPECT_GT(quelt_test::count_non_background(*image), 100u);
    }
}

// Each window has its own GL and ImGui context: what one draws must not leak
// into the other, and closing one leaves the other working.
TEST(Shell, TwoWindowsDrawIndependently) {
    auto first = WindowShell::open(small_window());
    auto second = WindowShell::open(small_window());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE(first->id(), second->id());
    EXPECT_NE(first->imgui_context(), second->imgui_context());

    const auto drawn = quelt_test::render_frames(*first, text_view("Order book"), 3);
    const auto empty = quelt_test::render_frames(*second, [] {}, 3);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_GT(quelt_test::count_non_background(*drawn), 100u);
    EXPECT_EQ(quelt_test::count_non_background(*empty), 0u);

    { const WindowShell closing = std::move(*first); }
    const auto after = quelt_test::render_frames(*second, text_view("Order book"), 3);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_GT(quelt_test::count_non_background(*after), 100u);
}

TEST(Shell, EventsReachOnlyTheirWindow) {
    auto first = WindowShell::open(small_window());
    auto second = WindowShell::open(small_window());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = second->id();
    std::strcpy(event.text.text, "x");
    EXPECT_FALSE(first->handle_event(event));
    EXPECT_TRUE(second->handle_event(event));
    const auto queued_characters = [](const WindowShell& window) {
        ImGui::SetCurrentContext(window.imgui_context());
        return ImGui::GetIO().InputQueueCharacters.Size;
    };
    EXPECT_EQ(queued_characters(*first), 0);
    EXPECT_EQ(queued_characters(*second), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(first->handle_event(quit));
}

struct ScaleCase {
    std::string_view name;
    float scale;
    float font_size;
    int width, height;
    float text_size = 16.0f;
};

constexpr ScaleCase scale_cases[] = {
    {"normal", 1.0f, 16.0f, 320, 200},
    {"larger", 1.5f, 24.0f, 480, 300},
    {"smaller", 0.5f, 8.0f, 160, 100},
    {"larger_text", 1.5f, 30.0f, 480, 300, 20.0f},
};

class ShellScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ShellScale, SizesWindowAndFont) {
    const auto& c = GetParam();
    auto options = small_window();
    options.scale = c.scale;
    options.text_size = c.text_size;
    auto window = WindowShell::open(options);
    ASSERT_TRUE(window.has_value()) << window.error();
    EXPECT_EQ(window->drawable_size().width, c.width);
    EXPECT_EQ(window->drawable_size().height, c.height);
    EXPECT_EQ(window->font()->FontSize, c.font_size);
}

// A later change of scale rebuilds the font, and the new atlas still draws.
TEST_P(ShellScale, RescalesFontOfOpenWindow) {
    const auto& c = GetParam();
    auto options = small_window();
    options.text_size = c.text_size;
    auto window = WindowShell::open(options);
    ASSERT_TRUE(window.has_value()) << window.error();
    const auto rescaled = window->set_scale(c.scale);
    ASSERT_TRUE(rescaled.has_value()) << rescaled.error();
    EXPECT_EQ(window->scale(), c.scale);
    EXPECT_EQ(window->font()->FontSize, c.font_size);
    EXPECT_NE(window->font()->FindGlyphNoFallback(0x0416), nullptr);
    const auto image = quelt_test::render_frames(*window, text_view("Ж"), 3);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_GT(quelt_test::count_non_background(*image), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellScale, ::testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shell, RefusesScaleThatIsNotPositive) {
    auto window = WindowShell::open(small_window());
    ASSERT_TRUE(window.has_value()) << window.error();
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto rescaled = window->set_scale(bad);
        ASSERT_FALSE(rescaled.has_value()) << bad;
        EXPECT_EQ(rescaled.error(), "window scale must be a positive number");
    }
    EXPECT_EQ(window->scale(), 1.0f);
}

struct OpenErrorCase {
    std::string_view name;
    const char* font_path;
    float scale;
    const char* video_driver;  // SDL_VIDEODRIVER for the attempt, or null
    std::string_view error_start;
    float text_size = 16.0f;
};

constexpr OpenErrorCase open_error_cases[] = {
    {"missing_font", "/nonexistent/NotoSans.ttf", 1.0f, nullptr, "font /nonexistent/NotoSans.ttf: cannot be read"},
    {"not_a_font", "/etc/passwd", 1.0f, nullptr, "font /etc/passwd: not a TrueType or OpenType file"},
    {"zero_scale", quelt_terminal::gui::kDefaultFontPath, 0.0f, nullptr, "window scale must be a positive number"},
    {"no_video_driver", quelt_terminal::gui::kDefaultFontPath, 1.0f, "no-such-driver", "SDL_InitSubSystem: "},
    {"zero_text_size", quelt_terminal::gui::kDefaultFontPath, 1.0f, nullptr, "text size must be a positive number",
     0.0f},
};

class ShellOpenError : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(ShellOpenError, ReportsText) {
    const auto& c = GetParam();
    auto options = small_window();
    options.font_path = c.font_path;
    options.scale = c.scale;
    options.text_size = c.text_size;
    if (c.video_driver != nullptr) setenv("SDL_VIDEODRIVER", c.video_driver, 1);
    const auto window = WindowShell::open(options);
    if (c.video_driver != nullptr) unsetenv("SDL_VIDEODRIVER");
    ASSERT_FALSE(window.has_value());
    EXPECT_TRUE(window.error().starts_with(c.error_start)) << window.error();
    // SDL's own reason follows its call's name.
    if (c.error_start.ends_with(": ")) {
        EXPECT_GT(window.error().size(), c.error_start.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellOpenError, ::testing::ValuesIn(open_error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Multisampling is asked for; where the system cannot give it, or the
// renderer runs on the processor as under Xvfb here, the window opens
// without it rather than not at all.
TEST(Shell, OpensWithOrWithoutMultisampling) {
    for (const bool antialiasing : {true, false}) {
        SCOPED_TRACE(antialiasing);
        auto options = small_window();
        options.antialiasing = antialiasing;
        auto window = WindowShell::open(options);
        ASSERT_TRUE(window.has_value()) << window.error();
        EXPECT_FALSE(window->multisampled());
        const auto image = quelt_test::render_frames(*window, text_view("Order book"), 3);
        ASSERT_TRUE(image.has_value()) << image.error();
        EXPECT_GT(quelt_test::count_non_background(*image), 100u);
    }
}

TEST(Shell, DecodesCompiledInIconAndSetsIt) {
    const auto icon = quelt_terminal::gui::decode_icon(quelt_terminal::gui::app::app_icon_png());
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 512);
    EXPECT_EQ(icon->height, 512);
    ASSERT_EQ(icon->rgba.size(), 512u * 512u * 4u);
    // The corner lies outside the rounded square: transparent.
    EXPECT_EQ(icon->rgba[3], 0);
    auto window = WindowShell::open(small_window());
    ASSERT_TRUE(window.has_value()) << window.error();
    window->set_icon(*icon);
    window->set_icon({});  // no pixels: ignored
}

// Whatever is wrong with the bytes, the answer is no icon, never a crash.
TEST(Shell, DamagedIconDecodesToNothing) {
    const auto good = quelt_terminal::gui::app::app_icon_png();
    std::vector<unsigned char> bad_header(good.begin(), good.end());
    bad_header[1] = 'X';
    std::vector<unsigned char> bad_data(good.begin(), good.end());
    for (std::size_t i = 64; i < bad_data.size() - 16; ++i) bad_data[i] ^= 0x5A;
    const std::vector<unsigned char> cases[] = {
        {},
        std::vector<unsigned char>(good.begin(), good.begin() + 100),
        bad_header,
        bad_data,
        std::vector<unsigned char>(4096, 0xFF),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(quelt_terminal::gui::decode_icon(cases[i]).has_value());
    }
}

TEST(Shell, BoundedRunDrawsExactlyItsFrames) {
    int frames = 0;
    ShellOptions options{.window = small_window(), .max_frames = 4, .view = [&frames] { ++frames; }};
    const auto result = quelt_terminal::gui::run_shell(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(frames, 4);
}

// The plain run has no frame limit: it must end cleanly, at the next pass,
// on each way the system or the user asks the program to quit.
struct QuitCase {
    std::string_view name;
    void (*trigger)();
};

void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void push_main_window_close() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&event);
}

const QuitCase quit_cases[] = {
    {"sigterm", [] { std::raise(SIGTERM); }},
    {"sigint", [] { std::raise(SIGINT); }},
    {"sdl_quit", push_quit},
    {"window_close", push_main_window_close},
};

class ShellQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ShellQuit, EndsPlainRunCleanly) {
    int frames = 0;
    ShellOptions options{.window = small_window(), .max_frames = 0, .view = [&frames] {
                             if (++frames == 2) GetParam().trigger();
                         }};
    const auto result = quelt_terminal::gui::run_shell(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(frames, 2);
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellQuit, ::testing::ValuesIn(quit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Signs the interface draws as text (the notification marks, shapes) come
// from the merged symbols font; without it they would fall back to boxes.
TEST(Shell, SymbolsMergeIntoTheTextFontAndAreOptional) {
    auto window = WindowShell::open(small_window());
    ASSERT_TRUE(window.has_value()) << window.error();
    ASSERT_NE(window->font(), nullptr);
    for (const ImWchar sign : {ImWchar{0x25B2}, ImWchar{0x25CF}, ImWchar{0x25A0}}) {
        EXPECT_NE(window->font()->FindGlyphNoFallback(sign), nullptr) << std::hex << sign;
    }
    EXPECT_NE(window->font()->FindGlyphNoFallback(ImWchar{0x0416}), nullptr) << "Cyrillic stays";

    auto options = small_window();
    options.symbols_font_path = "/nonexistent/symbols.ttf";
    auto plain = WindowShell::open(options);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->font()->FindGlyphNoFallback(ImWchar{0x25B2}), nullptr);
}
