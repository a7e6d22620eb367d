#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "support/storage/temp_data_folder.h"
#include "terminal/gui/app/boot.h"
#include "terminal/startup.h"

namespace {

namespace app = quelt_terminal::gui::app;

// The real application, booted from what start-up loads out of an empty
// data folder.
class Boot : public ::testing::Test {
protected:
    static quelt_terminal::StartupState loaded() {
        auto state = quelt_terminal::load_startup_state();
        EXPECT_TRUE(state.has_value());
        auto s = std::move(*state);
        s.config.general.start_maximized = false;
        return s;
    }

    const quelt_test::TempDataFolder folder_;
};

TEST_F(Boot, BoundedRunOpensDrawsAndClosesCleanly) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto result = app::boot_application({.vsync = false}, loaded(), {.max_frames = 3});
        ASSERT_TRUE(result.has_value()) << result.error();
    }
}

// SIGTERM reaches the application as the main window's close request, so
// the plain run ends through its normal exit path.
TEST_F(Boot, SigtermEndsPlainRun) {
    std::thread signaller([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Once SDL's events run its handler turns the signal into SDL_QUIT,
        // which waits in the queue if the window is not open yet.
        while (SDL_WasInit(SDL_INIT_EVENTS) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::raise(SIGTERM);
    });
    const auto result = app::boot_application({.vsync = false}, loaded(), {});
    signaller.join();
    ASSERT_TRUE(result.has_value()) << result.error();
}

TEST_F(Boot, GraphicsFailureIsReturned) {
    const auto result =
        app::boot_application({.font_path = "/nonexistent/font.ttf", .vsync = false}, loaded(), {.max_frames = 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "font /nonexistent/font.ttf: cannot be read");
}

// Each pass asks for the window's title, scale and theme; a window hears
// of one only when it differs from what it last received.
TEST(WindowSync, SendsOnlyWhatChanged) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Pass {
        const char* title;
        float scale;
        bool dark;
        bool title_sent, scale_sent, dark_sent;
    };
    const Pass passes[] = {
        {"Quelt Terminal", 1.0f, true, false, false, true},   // created with title and scale
        {"Quelt Terminal", 1.0f, true, false, false, false},  // nothing new
        {"Quelt Terminal", 1.25f, true, false, true, false},
        {"Quelt Terminal", 1.25f, false, false, false, true},
        {"Quelt Terminal", 1.25f, false, false, false, false},
        {"Other", 1.25f, false, true, false, false},
        {"Other", 1.25f, true, false, false, true},
    };
    app::WindowSync sent{"Quelt Terminal", 1.0f, std::nullopt};
    int title_sends = 0;
    int scale_sends = 0;
    int dark_sends = 0;
    for (std::size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(i);
        const auto& pass = passes[i];
        const auto changes = app::window_changes(sent, pass.title, pass.scale, pass.dark);
        EXPECT_EQ(changes.title.has_value(), pass.title_sent);
        EXPECT_EQ(changes.scale.has_value(), pass.scale_sent);
        EXPECT_EQ(changes.dark.has_value(), pass.dark_sent);
        if (changes.dark) {
            EXPECT_EQ(*changes.dark, pass.dark);
        }
        title_sends += changes.title ? 1 : 0;
        scale_sends += changes.scale ? 1 : 0;
        dark_sends += changes.dark ? 1 : 0;
    }
    EXPECT_EQ(title_sends, 1);
    EXPECT_EQ(scale_sends, 1);
    EXPECT_EQ(dark_sends, 3);

    // A scale that is not a number is applied again on every pass.
    app::WindowSync unscaled{"Quelt Terminal", nan, true};
    EXPECT_TRUE(app::window_changes(unscaled, "Quelt Terminal", 1.0f, true).scale.has_value());
    EXPECT_FALSE(app::window_changes(unscaled, "Quelt Terminal", 1.0f, true).scale.has_value());
}

TEST(MainWindowRequest, OpensAsMainWindowOpened) {
    const app::MainWindowSettings settings{1200.0f, 700.0f, std::pair{10.0f, 20.0f}, true};
    const auto request = app::main_window_request(7, settings);
    EXPECT_EQ(request.id, 7u);
    EXPECT_EQ(request.width, 1200.0f);
    EXPECT_EQ(request.height, 700.0f);
    EXPECT_EQ(request.position, settings.position);
    EXPECT_TRUE(request.maximized);
    ASSERT_NE(request.opened, nullptr);
    const auto opened = request.opened(7);
    const auto* main_opened = std::get_if<app::message::MainWindowOpened>(&opened);
    ASSERT_NE(main_opened, nullptr);
    EXPECT_EQ(main_opened->window, 7u);
}

void push_close(Uint32 sdl_window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = sdl_window;
    SDL_PushEvent(&event);
}

// The loop driven by a program of the test's own: the main window asks for
// a torn-off window, the torn-off window's close request comes back with
// its id and closes it, then the main window closes too and the run goes
// on, with no window, until the program ends it.
TEST(WindowLoop, TornOffWindowOpensDrawsAndClosesWithoutEndingTheRun) {
    const app::WindowId main_id = app::allocate_window_id();
    const app::WindowId torn_id = app::allocate_window_id();
    std::map<app::WindowId, int> frames;
    std::map<app::WindowId, std::string> titles;
    std::map<app::WindowId, Uint32> sdl_ids;
    std::vector<app::WindowId> close_requests;
    bool torn_opened = false;
    int torn_frames_at_close = -1;
    int main_frames_at_torn_close = -1;
    int ticks_without_windows = 0;
    int ticks = 0;

    app::LoopProgram program;
    program.main_window = main_id;
    program.title = [](app::WindowId) { return std::string(app::app_title_text); };
    program.scale_factor = [](app::WindowId) { return 1.0f; };
    program.theme = [](app::WindowId) { return app::ToolkitTheme{}; };
    program.tick_period = [] { return std::chrono::steady_clock::duration(std::chrono::milliseconds(10)); };
    program.update = [&](app::AppMessage m) {
        app::Task task;
        if (std::holds_alternative<app::message::MainWindowOpened>(m)) {
            app::OpenWindowRequest torn;
            torn.id = torn_id;
            torn.width = 300.0f;
            torn.height = 200.0f;
            torn.opened = [](app::WindowId) { return app::AppMessage{app::message::RestoreTearOffWindowOpened{}}; };
            task.open_windows.push_back(torn);
        } else if (std::holds_alternative<app::message::RestoreTearOffWindowOpened>(m)) {
            torn_opened = true;
        } else if (const auto* event = std::get_if<app::message::WindowEvent>(&m)) {
            if (event->kind == app::WindowEventKind::CloseRequested) {
                close_requests.push_back(event->window);
                if (event->window == torn_id) {
                    torn_frames_at_close = frames[torn_id];
                    main_frames_at_torn_close = frames[main_id];
                }
                task.close_windows.push_back(event->window);
            }
        } else if (std::holds_alternative<app::message::Tick>(m)) {
            ++ticks;
            if (close_requests.size() == 2) ++ticks_without_windows;
            // Enough ticks with no window show the run going on; the cap
            // keeps a fault from hanging the test.
            if (ticks_without_windows >= 3 || ticks > 1000) task.exit = true;
        }
        return task;
    };
    program.view = [&](app::WindowId id, app::Outbox&) {
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        titles[id] = SDL_GetWindowTitle(window);
        sdl_ids[id] = SDL_GetWindowID(window);
        const int drawn = ++frames[id];
        if (id == torn_id && drawn == 2) push_close(sdl_ids[id]);
        if (id == main_id && main_frames_at_torn_close >= 0 && drawn == main_frames_at_torn_close + 2)
            push_close(sdl_ids[id]);
    };

    app::Task first;
    first.open_windows.push_back(app::main_window_request(main_id, {.width = 320.0f, .height = 200.0f}));
    const auto result = app::run_window_loop({.vsync = false}, program, std::move(first));
    ASSERT_TRUE(result.has_value()) << result.error();

    EXPECT_TRUE(torn_opened);
    EXPECT_EQ(titles[main_id], "Quelt Terminal");
    EXPECT_EQ(titles[torn_id], "Quelt Terminal");
    EXPECT_NE(sdl_ids[main_id], sdl_ids[torn_id]);
    EXPECT_EQ(close_requests, (std::vector<app::WindowId>{torn_id, main_id}));
    // Closed at its own request: no frame after it, while the main window
    // went on drawing.
    EXPECT_EQ(frames[torn_id], torn_frames_at_close);
    EXPECT_GE(frames[main_id], main_frames_at_torn_close + 2);
    EXPECT_EQ(ticks_without_windows, 3);
}

// A frame's views may ask for several things at once (a click and a
// scroll): every message pushed reaches the update after the frame, in the
// order pushed, before the next frame is drawn.
TEST(WindowLoop, FrameDeliversEveryPushedMessageInOrder) {
    const app::WindowId main_id = app::allocate_window_id();
    int frames = 0;
    int ticks = 0;
    // Each close's id with the number of frames drawn when it arrived.
    std::vector<std::pair<std::uint64_t, int>> closes;

    app::LoopProgram program;
    program.main_window = main_id;
    program.title = [](app::WindowId) { return std::string(app::app_title_text); };
    program.scale_factor = [](app::WindowId) { return 1.0f; };
    program.theme = [](app::WindowId) { return app::ToolkitTheme{}; };
    program.tick_period = [] { return std::chrono::steady_clock::duration(std::chrono::milliseconds(10)); };
    program.update = [&](app::AppMessage m) {
        app::Task task;
        if (const auto* toast = std::get_if<app::message::Toast>(&m)) {
            closes.emplace_back(std::get<app::CloseToast>(*toast).id, frames);
        } else if (std::holds_alternative<app::message::Tick>(m)) {
            ++ticks;
        }
        // The cap keeps a lost message from hanging the test.
        task.exit = closes.size() == 3 || ticks > 100;
        return task;
    };
    program.view = [&](app::WindowId, app::Outbox& outbox) {
        ++frames;
        if (frames == 1) {
            outbox.push(app::message::Toast{app::CloseToast{1}});
            outbox.push(app::message::Toast{app::CloseToast{2}});
        } else if (frames == 3) {
            outbox.push(app::message::Toast{app::CloseToast{3}});
        }
    };

    app::Task first;
    first.open_windows.push_back(app::main_window_request(main_id, {.width = 320.0f, .height = 200.0f}));
    const auto result = app::run_window_loop({.vsync = false}, program, std::move(first));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(closes, (std::vector<std::pair<std::uint64_t, int>>{{1, 1}, {2, 1}, {3, 3}}));
}

}  // namespace

