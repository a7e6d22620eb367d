// src/terminal/gui/app/toasts.h
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/gui/app/app_message.h"

namespace quelt_terminal::gui::app {

class NotificationLog;

// Anything with a display text, as the modules' error types have.
template <class E>
concept HasDisplayText = requires(const E& e) {
    { e.to_string() } -> std::convertible_to<std::string>;
};

// Each builds the application message asking for one toast. Texts are kept
// as given: callers pass them already in the user's language.
[[nodiscard]] AppMessage make_toast_message(std::string title, std::string body, ToastLevel level);
[[nodiscard]] AppMessage make_toast_message_owned_body(std::string_view title, std::string body, ToastLevel level);

// An Error toast whose body is the error's display text.
[[nodiscard]] AppMessage make_error_toast_message(std::string_view title, std::string error_text);

template <HasDisplayText E>
[[nodiscard]] AppMessage make_error_toast_message(std::string_view title, E error) {
    return make_error_toast_message(title, std::string(error.to_string()));
}

using ToastTime = std::chrono::steady_clock::time_point;

struct ShownToast {
    std::uint64_t id = 0;
    ShowToast toast;
    ToastTime shown_at{};
};

// The toasts the window shows, oldest first. Lives on the main thread with
// the application; time comes from the caller so the expiry is testable.
class ToastStack {
public:
    static constexpr std::chrono::steady_clock::duration default_lifetime = std::chrono::seconds(5);

    explicit ToastStack(std::chrono::steady_clock::duration lifetime = default_lifetime);

    // Shows a toast from `now`; returns its id, which a CloseToast names.
    std::uint64_t show(ShowToast toast, ToastTime now);

    // A close for an id no longer shown does nothing: the toast may have
    // expired while the close was on its way.
    void close(std::uint64_t id);

    // Drops every toast whose lifetime has run out by `now`.
    void expire(ToastTime now);

    // When the next toast runs out, so the event loop wakes to take it away.
    [[nodiscard]] std::optional<ToastTime> next_expiry() const;

    [[nodiscard]] const std::vector<ShownToast>& shown() const { return shown_; }

private:
    std::chrono::steady_clock::duration lifetime_;
    std::vector<ShownToast> shown_;
    std::uint64_t next_id_ = 0;
};

// The update function's handling of a show request: shows the toast, and
// files an Error toast in `log` as a System entry of level Error. True when
// an Error toast was shown, for which the caller plays the rejection sound.
bool apply_toast(ToastStack& toasts, ShowToast toast, ToastTime now, NotificationLog& log);

}  // namespace quelt_terminal::gui::app
