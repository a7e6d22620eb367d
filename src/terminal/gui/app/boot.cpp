// src/terminal/gui/app/boot.cpp
#include "terminal/gui/app/boot.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <utility>

#include "core/sound/audio_player.h"
#include "core/util/data_changed.h"
#include "core/util/runtime.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/core_hooks.h"
#include "terminal/gui/app/update_wrapper.h"

namespace quelt_terminal::gui::app {
namespace {

using Clock = std::chrono::steady_clock;

// The undecorated window's own frame: a strip at the top moves it, the
// edges resize it.
constexpr int kResizeEdge = 6;
constexpr int kDragStrip = 32;

SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* point, void*) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const bool left = point->x < kResizeEdge;
    const bool right = point->x >= w - kResizeEdge;
    const bool top = point->y < kResizeEdge;
    const bool bottom = point->y >= h - kResizeEdge;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
    if (point->y < kDragStrip) return SDL_HITTEST_DRAGGABLE;
    return SDL_HITTEST_NORMAL;
}

// Background threads wake the loop with one SDL user event per quiet spell:
// the flag stays up until the loop has looked at what arrived.
struct LoopWaker {
    Uint32 event_type = 0;
    std::atomic<bool> pending{false};

    void wake() {
        if (pending.exchange(true)) return;
        SDL_Event event{};
        event.type = event_type;
        SDL_PushEvent(&event);
    }
    static void wake_fn(void* self) { static_cast<LoopWaker*>(self)->wake(); }
};

void place_main_window(SDL_Window* window, const MainWindowSettings& settings) {
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowHitTest(window, hit_test, nullptr);
    if (settings.position) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const int x = static_cast<int>(std::lround(settings.position->first));
        const int y = static_cast<int>(std::lround(settings.position->second));
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            const auto [cx, cy] = clamp_to_bounds(x, y, w, h, {usable.x, usable.y, usable.w, usable.h});
            SDL_SetWindowPosition(window, cx, cy);
        } else {
            SDL_SetWindowPosition(window, x, y);
        }
    }
    if (settings.maximized) SDL_MaximizeWindow(window);
}

// The window events the application hears of; others stay with the shell.
std::optional<WindowEventKind> window_event_kind(Uint8 event) {
    switch (event) {
        case SDL_WINDOWEVENT_CLOSE: return WindowEventKind::CloseRequested;
        case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowEventKind::Focused;
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowEventKind::Unfocused;
        case SDL_WINDOWEVENT_MOVED: return WindowEventKind::Moved;
        case SDL_WINDOWEVENT_SIZE_CHANGED: return WindowEventKind::Resized;
        default: return std::nullopt;
    }
}

ClearColor clear_color_of(const ToolkitTheme& theme) {
    const auto& c = theme.palette.background;
    return {c.r, c.g, c.b, c.a};
}

}  // namespace

Clock::time_point wake_deadline(Clock::time_point next_tick, std::optional<Clock::time_point> toast_expiry) {
    return toast_expiry ? std::min(next_tick, *toast_expiry) : next_tick;
}

MainWindowSettings main_window_settings(const storage::WindowGeometry& stored, bool start_maximized) {
    const auto geometry = storage::sanitized(stored);
    MainWindowSettings settings;
    settings.width = geometry.width;
    settings.height = geometry.height;
    settings.position = geometry.position;
    settings.maximized = geometry.position ? geometry.maximized : start_maximized;
    return settings;
}

std::pair<int, int> clamp_to_bounds(int x, int y, int width, int height, ScreenRect bounds) {
    const auto clamp_axis = [](int at, int size, int start, int extent) {
        const int last = start + std::max(0, extent - size);
        return std::clamp(at, start, std::max(start, last));
    };
    return {clamp_axis(x, width, bounds.x, bounds.width), clamp_axis(y, height, bounds.y, bounds.height)};
}

std::expected<void, std::string> boot_application(const ToolkitSettings& settings, StartupState state,
                                                  BootOptions options) {
    // The event loop first, on this thread; then the runtime.
    auto video = SdlVideo::acquire();
    if (!video) return std::unexpected(std::move(video.error()));
    quelt_core::util::Runtime runtime;
    if (auto started = runtime.start(); !started) return std::unexpected(std::move(started.error()));
    // Declared after the runtime: out again before its blocking pool stops.
    const CoreHooks hooks(quelt_core::sound::make_audio_clip_player(runtime.blocking_executor()));

    const auto window_settings =
        main_window_settings(state.window_state.main_window, state.config.general.start_maximized);
    // Declared after the runtime: the App's service handles go first.
    auto [app, first_task] = new_app(std::move(state), runtime);
    const WindowId main_id = 1;

    const float scale = app_scale_factor(app, main_id);
    WindowOptions window_options;
    window_options.title = std::string(app_title(app, main_id));
    window_options.width = static_cast<int>(std::lround(window_settings.width));
    window_options.height = static_cast<int>(std::lround(window_settings.height));
    window_options.scale = scale;
    window_options.vsync = settings.vsync;
    window_options.font_path = settings.font_path;
    auto window = WindowShell::open(window_options);
    if (!window) return std::unexpected(std::move(window.error()));
    place_main_window(window->sdl_window(), window_settings);

    LoopWaker waker;
    waker.event_type = SDL_RegisterEvents(1);
    app.inbox->set_waker([&waker] { waker.wake(); });
    auto& data_changed = quelt_core::util::data_changed_signal();

    std::deque<AppMessage> pending;
    pending.emplace_back(message::MainWindowOpened{main_id});
    for (auto& m : first_task.messages) pending.push_back(std::move(m));

    const auto tick_period = [&app] { return quelt_core::storage::config::clock_tick_period(app.config.general); };
    auto next_tick = Clock::now() + tick_period();
    const bool bounded = options.max_frames > 0;
    int frames = 0;
    bool close_sent = false;
    bool running = true;

    const auto close_main = [&pending, main_id] {
        pending.emplace_back(message::WindowEvent{main_id, WindowEventKind::CloseRequested});
    };
    const auto take_event = [&](const SDL_Event& event) {
        window->handle_event(event);
        if (event.type == SDL_QUIT) {
            close_main();
        } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == window->id()) {
            if (const auto kind = window_event_kind(event.window.event))
                pending.emplace_back(message::WindowEvent{main_id, *kind});
        }
    };

    while (running) {
        waker.pending.store(false);
        // A wake uses the registration up, so every pass registers again.
        (void)data_changed.take();
        data_changed.register_waker({LoopWaker::wake_fn, &waker});
        for (auto& m : app.inbox->drain()) pending.push_back(std::move(m));
        // A toast running out brings the tick forward, so it goes on time.
        if (Clock::now() >= wake_deadline(next_tick, app.toasts.next_expiry())) {
            pending.emplace_back(message::Tick{});
            next_tick = Clock::now() + tick_period();
        }
        // Messages a task yields at once are handled in this same pass.
        while (running && !pending.empty()) {
            auto m = std::move(pending.front());
            pending.pop_front();
            auto task = update_with_timing(app, std::move(m));
            for (auto& next : task.messages) pending.push_back(std::move(next));
            if (task.exit) running = false;
        }
        if (!running) break;

        if (const float wanted = app_scale_factor(app, main_id); wanted != window->scale()) {
            if (auto rescaled = window->set_scale(wanted); !rescaled) return std::unexpected(rescaled.error());
        }
        window->set_clear_color(clear_color_of(app.theme));
        window->begin_frame();
        auto asked = view_root(app, main_id);
        window->end_frame();
        if (asked) pending.push_back(std::move(*asked));
        ++frames;
        if (bounded && frames >= options.max_frames && !close_sent) {
            close_sent = true;
            close_main();
            continue;
        }

        SDL_Event event;
        bool got = false;
        // What the frame asked for is handled at once, not after a wait.
        if (bounded || !pending.empty()) {
            got = SDL_PollEvent(&event) != 0;
        } else {
            const auto deadline = wake_deadline(next_tick, app.toasts.next_expiry());
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            got = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) != 0;
        }
        for (; got; got = SDL_PollEvent(&event) != 0) take_event(event);
    }
    app.inbox->set_waker({});
    data_changed.register_waker({});
    return {};
}

}  // namespace quelt_terminal::gui::app
