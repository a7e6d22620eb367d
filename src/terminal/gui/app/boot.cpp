// src/terminal/gui/app/boot.cpp
#include "terminal/gui/app/boot.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <expected>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "core/sound/audio_player.h"
#include "core/util/data_changed.h"
#include "core/util/log.h"
#include "core/util/message_queue.h"
#include "core/util/runtime.h"
#include "platform/window_theme.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/core_hooks.h"
#include "terminal/gui/app/outbox.h"
#include "terminal/gui/app/update_wrapper.h"
#include "terminal/startup.h"

namespace quelt_terminal::gui::app {
namespace {

const quelt_core::util::log::Logger& boot_log() {
    static const auto& lg = quelt_core::util::log::logger("quelt_terminal::gui::app::boot");
    return lg;
}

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

// Every window of the application is undecorated and carries its own
// frame; a stored position on a display that is gone is brought back.
void place_window(SDL_Window* window, const OpenWindowRequest& request) {
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowHitTest(window, hit_test, nullptr);
    if (request.position) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const int x = static_cast<int>(std::lround(request.position->first));
        const int y = static_cast<int>(std::lround(request.position->second));
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            const auto [cx, cy] = clamp_to_bounds(x, y, w, h, {usable.x, usable.y, usable.w, usable.h});
            SDL_SetWindowPosition(window, cx, cy);
        } else {
            SDL_SetWindowPosition(window, x, y);
        }
    }
    if (request.maximized) SDL_MaximizeWindow(window);
}

// A requested size that is not a sensible number of pixels gets the
// default one instead of a window SDL refuses or cannot show.
int window_extent(float logical, float fallback) {
    if (!std::isfinite(logical) || logical < 1.0f || logical > 100000.0f) logical = fallback;
    return static_cast<int>(std::lround(logical));
}

struct OpenWindow {
    WindowId id = 0;
    WindowShell shell;
    WindowSync sent;
};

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

ClearColor colour_of(const storage::Rgba& c) { return {c.r, c.g, c.b, c.a}; }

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

OpenWindowRequest main_window_request(WindowId id, const MainWindowSettings& settings) {
    OpenWindowRequest request;
    request.id = id;
    request.width = settings.width;
    request.height = settings.height;
    request.position = settings.position;
    request.maximized = settings.maximized;
    request.opened = [](WindowId opened) { return AppMessage{message::MainWindowOpened{opened}}; };
    return request;
}

WindowChanges window_changes(WindowSync& sent, std::string_view title, float scale, bool dark) {
    WindowChanges changes;
    if (sent.title != title) {
        sent.title = std::string(title);
        changes.title = sent.title;
    }
    if (std::isnan(sent.scale) || sent.scale != scale) {
        sent.scale = scale;
        changes.scale = scale;
    }
    if (sent.dark != dark) {
        sent.dark = dark;
        changes.dark = dark;
    }
    return changes;
}

namespace {

using Result = std::expected<void, std::string>;

// One run of the event loop: the open windows, the messages waiting for the
// update and the windows the updates asked to open or close. Each pass takes
// what background work left, lets the update handle everything queued,
// brings the windows up to date, draws them and waits.
class WindowLoop {
public:
    WindowLoop(const ToolkitSettings& settings, const LoopProgram& program, const BootOptions& options)
        : settings_(settings),
          program_(program),
          bounded_(options.max_frames > 0),
          max_frames_(options.max_frames),
          // Decoded once for every window; a damaged image means no icon.
          icon_(decode_icon(app_icon_png())) {}

    Result run(Task first) {
        install_wakers();
        auto result = run_passes(std::move(first));
        // The waker lives in this loop: no wake-up may reach it after return.
        uninstall_wakers();
        return result;
    }

private:
    Result run_passes(Task first) {
        running_ = !take_task(first);
        next_tick_ = Clock::now() + tick_period();
        while (running_) {
            collect_background_work();
            if (auto handled = handle_queue(); !handled) return handled;
            if (!running_) break;
            if (auto synced = sync_windows(); !synced) return synced;
            draw_windows();
            if (frame_limit_reached()) {
                request_main_close();
                continue;
            }
            wait_for_events();
        }
        return {};
    }

    void install_wakers() {
        waker_.event_type = SDL_RegisterEvents(1);
        if (program_.set_waker) program_.set_waker([this] { waker_.wake(); });
    }

    void uninstall_wakers() {
        if (program_.set_waker) program_.set_waker({});
        data_changed_.register_waker({});
    }

    // Queues what an update handed back; true when it ends the run.
    bool take_task(Task& task) {
        for (auto& m : task.messages) pending_.push_back(std::move(m));
        for (auto& request : task.open_windows) to_open_.push_back(std::move(request));
        for (const WindowId id : task.close_windows) to_close_.push_back(id);
        return task.exit;
    }

    // What background work left and, when it is due, the Tick.
    void collect_background_work() {
        waker_.pending.store(false);
        // A wake uses the registration up, so every pass registers again.
        (void)data_changed_.take();
        data_changed_.register_waker({LoopWaker::wake_fn, &waker_});
        if (program_.drain) {
            for (auto& m : program_.drain()) pending_.push_back(std::move(m));
        }
        // A toast running out brings the tick forward, so it goes on time.
        if (Clock::now() >= wake_deadline(next_tick_, toast_expiry())) {
            pending_.emplace_back(message::Tick{});
            next_tick_ = Clock::now() + tick_period();
        }
    }

    // Messages a task yields at once are handled in this same pass, and so
    // are those of windows opened on the way.
    Result handle_queue() {
        while (running_ && (!pending_.empty() || !to_open_.empty() || !to_close_.empty())) {
            close_requested_windows();
            if (auto opened = open_requested_windows(); !opened) return opened;
            if (pending_.empty()) continue;
            auto m = std::move(pending_.front());
            pending_.pop_front();
            auto task = program_.update(std::move(m));
            if (take_task(task)) running_ = false;
        }
        return {};
    }

    void close_requested_windows() {
        for (const WindowId id : std::exchange(to_close_, {})) {
            std::erase_if(windows_, [id](const OpenWindow& w) { return w.id == id; });
        }
    }

    Result open_requested_windows() {
        while (!to_open_.empty()) {
            const auto request = std::move(to_open_.front());
            to_open_.pop_front();
            if (auto opened = open_window(request); !opened) {
                // Without its main window the application cannot go on; a
                // torn-off window that fails is only not shown.
                if (request.id == program_.main_window) return opened;
                boot_log().error("Failed to open window", {{"error", opened.error()}});
            }
        }
        return {};
    }

    Result open_window(const OpenWindowRequest& request) {
        // A second request for an open window would leave two windows
        // answering to one id.
        if (std::ranges::any_of(windows_, [&request](const OpenWindow& w) { return w.id == request.id; })) return {};
        WindowOptions window_options;
        window_options.title = program_.title(request.id);
        window_options.width = window_extent(request.width, storage::default_window_width);
        window_options.height = window_extent(request.height, storage::default_window_height);
        window_options.scale = program_.scale_factor(request.id);
        window_options.text_size = settings_.text_size;
        window_options.vsync = settings_.vsync;
        window_options.antialiasing = settings_.antialiasing;
        window_options.font_path = settings_.font_path;
        auto shell = WindowShell::open(window_options);
        if (!shell) return std::unexpected(std::move(shell.error()));
        if (icon_) shell->set_icon(*icon_);
        place_window(shell->sdl_window(), request);
        // Created with its title and at its scale: neither is sent again
        // until it changes.
        WindowSync sent{window_options.title, window_options.scale, std::nullopt};
        windows_.push_back({request.id, std::move(*shell), std::move(sent)});
        if (request.opened != nullptr) pending_.push_back(request.opened(request.id));
        return {};
    }

    // Each window's title, scale and system theme as the application has
    // them now; the error is that of a font atlas that cannot be rebuilt.
    Result sync_windows() {
        for (auto& window : windows_) {
            const auto theme = program_.theme(window.id);
            const auto changes = window_changes(window.sent, program_.title(window.id),
                                                program_.scale_factor(window.id), theme.palette.dark);
            if (changes.title) SDL_SetWindowTitle(window.shell.sdl_window(), changes.title->c_str());
            if (changes.scale) {
                if (auto rescaled = window.shell.set_scale(*changes.scale); !rescaled) return rescaled;
            }
            if (changes.dark) quelt_platform::set_window_dark_theme(window.shell.sdl_window(), *changes.dark);
            window.shell.set_clear_color(colour_of(theme.palette.background));
            window.shell.set_text_color(colour_of(theme.palette.text));
        }
        return {};
    }

    // One frame of every window; what the views pushed joins the queue
    // after the frame, in the order pushed.
    void draw_windows() {
        Outbox outbox;
        for (auto& window : windows_) {
            window.shell.begin_frame();
            program_.view(window.id, outbox);
            window.shell.end_frame();
        }
        for (auto& m : outbox.take()) pending_.push_back(std::move(m));
        if (!windows_.empty()) ++frames_;
    }

    // A bounded run closes the main window once, after its last frame.
    bool frame_limit_reached() {
        if (!bounded_ || frames_ < max_frames_ || close_sent_) return false;
        close_sent_ = true;
        return true;
    }

    void request_main_close() {
        pending_.emplace_back(message::WindowEvent{program_.main_window, WindowEventKind::CloseRequested});
    }

    // Sleeps until an event, a wake-up or the next tick, then takes every
    // event waiting.
    void wait_for_events() {
        SDL_Event event;
        bool got = false;
        // What the frame asked for is handled at once, not after a wait.
        if (bounded_ || !pending_.empty()) {
            got = SDL_PollEvent(&event) != 0;
        } else {
            const auto deadline = wake_deadline(next_tick_, toast_expiry());
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            got = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) != 0;
        }
        for (; got; got = SDL_PollEvent(&event) != 0) take_event(event);
    }

    void take_event(const SDL_Event& event) {
        for (auto& window : windows_) window.shell.handle_event(event);
        if (event.type == SDL_QUIT) {
            request_main_close();
        } else if (event.type == SDL_WINDOWEVENT) {
            const auto kind = window_event_kind(event.window.event);
            const auto window = std::ranges::find_if(
                windows_, [&event](const OpenWindow& w) { return w.shell.id() == event.window.windowID; });
            if (kind && window != windows_.end()) pending_.emplace_back(message::WindowEvent{window->id, *kind});
        }
    }

    [[nodiscard]] Clock::duration tick_period() const {
        return program_.tick_period ? program_.tick_period() : Clock::duration(std::chrono::seconds(1));
    }

    [[nodiscard]] std::optional<Clock::time_point> toast_expiry() const {
        return program_.next_toast_expiry ? program_.next_toast_expiry() : std::nullopt;
    }

    const ToolkitSettings& settings_;
    const LoopProgram& program_;
    const bool bounded_;
    const int max_frames_;
    const std::optional<IconImage> icon_;
    quelt_core::util::DataChangedSignal& data_changed_ = quelt_core::util::data_changed_signal();
    LoopWaker waker_;
    std::vector<OpenWindow> windows_;
    std::deque<AppMessage> pending_;
    std::deque<OpenWindowRequest> to_open_;
    std::vector<WindowId> to_close_;
    Clock::time_point next_tick_{};
    int frames_ = 0;
    bool running_ = false;
    bool close_sent_ = false;
};

}  // namespace

std::expected<void, std::string> run_window_loop(const ToolkitSettings& settings, const LoopProgram& program,
                                                 Task first, BootOptions options) {
    auto video = SdlVideo::acquire();
    if (!video) return std::unexpected(std::move(video.error()));
    WindowLoop loop(settings, program, options);
    return loop.run(std::move(first));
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
    auto [app, start_task] = new_app(std::move(state), runtime, options.services);
    const WindowId main_id = allocate_window_id();

    // Opening the main window and the App's start run side by side.
    Task first = std::move(start_task);
    first.open_windows.insert(first.open_windows.begin(), main_window_request(main_id, window_settings));

    LoopProgram program;
    program.main_window = main_id;
    program.update = [&app](AppMessage m) { return update_with_timing(app, std::move(m)); };
    program.view = [&app](WindowId id, Outbox& outbox) { view_root(app, id, outbox); };
    program.title = [&app](WindowId id) { return std::string(app_title(app, id)); };
    program.scale_factor = [&app](WindowId id) { return app_scale_factor(app, id); };
    program.theme = [&app](WindowId) { return app.theme; };
    program.drain = [&app] { return app.inbox->drain(); };
    program.set_waker = [&app](std::function<void()> wake) { app.inbox->set_waker(std::move(wake)); };
    program.tick_period = [&app] {
        return std::chrono::duration_cast<Clock::duration>(
            quelt_core::storage::config::clock_tick_period(app.config.general));
    };
    program.next_toast_expiry = [&app] { return app.toasts.next_expiry(); };
    return run_window_loop(settings, program, std::move(first), options);
}

}  // namespace quelt_terminal::gui::app
