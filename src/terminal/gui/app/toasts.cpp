#include "terminal/gui/app/toasts.h"

#include <utility>

#include "terminal/gui/app/notifications.h"

namespace quelt_terminal::gui::app {

AppMessage make_toast_message(std::string title, std::string body, ToastLevel level) {
    return AppMessage{message::Toast{ShowToast{std::move(title), std::move(body), level}}};
}

AppMessage make_toast_message_owned_body(std::string_view title, std::string body, ToastLevel level) {
    return make_toast_message(std::string(title), std::move(body), level);
}

AppMessage make_error_toast_message(std::string_view title, std::string error_text) {
    return make_toast_message(std::string(title), std::move(error_text), ToastLevel::Error);
}

ToastStack::ToastStack(std::chrono::steady_clock::duration lifetime) : lifetime_(lifetime) {}

std::uint64_t ToastStack::show(ShowToast toast, ToastTime now) {
    const auto id = ++next_id_;
    shown_.push_back(ShownToast{id, std::move(toast), now});
    return id;
}

void ToastStack::close(std::uint64_t id) {
    std::erase_if(shown_, [id](const ShownToast& t) { return t.id == id; });
}

void ToastStack::expire(ToastTime now) {
    std::erase_if(shown_, [&](const ShownToast& t) { return now - t.shown_at >= lifetime_; });
}

std::optional<ToastTime> ToastStack::next_expiry() const {
    if (shown_.empty()) return std::nullopt;
    // Shown in order of steady time, so the oldest runs out first.
    return shown_.front().shown_at + lifetime_;
}

bool apply_toast(ToastStack& toasts, ShowToast toast, ToastTime now, NotificationLog& log) {
    const bool error = toast.level == ToastLevel::Error;
    if (error) log.push(NotificationCategory::System, NotificationLevel::Error, toast.title, toast.body);
    toasts.show(std::move(toast), now);
    return error;
}

}  // namespace quelt_terminal::gui::app
