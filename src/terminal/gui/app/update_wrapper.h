// src/terminal/gui/app/update_wrapper.h
#pragma once

// The update function as the event loop sees it: every message is named and
// its update timed, and an update slow enough to drop frames leaves a
// "Slow update" warning naming the message. Log target:
// quelt_terminal::gui::app::update.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/gui/app/app_message.h"
#include "terminal/gui/app/task.h"

namespace quelt_core::util {
class Clock;
}

namespace quelt_terminal::gui::app {

struct App;

// Longer than this (strictly) is a slow update.
inline constexpr std::chrono::nanoseconds slow_update_threshold = std::chrono::milliseconds(50);

// The message's fixed name: the innermost level with a name of its own, with
// that level's prefix only ("Pane:Close", "Content:OrderBook"). A static
// text; nothing is allocated.
[[nodiscard]] std::string_view message_name(const AppMessage& message) noexcept;

// A duration as the log shows it: a decimal number directly followed by its
// unit (s from one second, ms from one millisecond, then µs and ns), exact to
// the nanosecond, trailing zeros of the fraction cut: "63.5ms", "1.25s", "2s".
[[nodiscard]] std::string duration_debug_text(std::chrono::nanoseconds duration);

using UpdateFunction = std::function<Task(App&, AppMessage)>;

// Names the message, runs `update` timed by `clock`'s steady time and warns
// when it took longer than the threshold; returns the update's task as it
// came. A second reading not later than the first counts as no time.
[[nodiscard]] Task update_with_timing(App& app, AppMessage message, const UpdateFunction& update,
                                      const quelt_core::util::Clock& clock);

// The same around app_update with the real clock: what the event loop calls.
[[nodiscard]] Task update_with_timing(App& app, AppMessage message);

}  // namespace quelt_terminal::gui::app
