#include "terminal/gui/app/notifications.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/util/clock.h"

namespace quelt_terminal::gui::app {

std::string_view notification_level_glyph(NotificationLevel level) {
    switch (level) {
    case NotificationLevel::Info: return "●";
    case NotificationLevel::Warning: return "▲";
    case NotificationLevel::Error: return "■";
    }
    return "■";
}

std::string_view notification_category_label(NotificationCategory category, bool russian) {
    switch (category) {
    case NotificationCategory::System: return russian ? "Системные" : "System";
    case NotificationCategory::Trading: return russian ? "Торговые" : "Trading";
    case NotificationCategory::Screener: return russian ? "Скринер" : "Screener";
    }
    return russian ? "Системные" : "System";
}

NotificationLog::NotificationLog(const quelt_core::util::Clock& clock) : clock_(clock) {}

NotificationLog::NotificationLog() : NotificationLog(quelt_core::util::real_clock()) {}

void NotificationLog::push(NotificationCategory category, NotificationLevel level, std::string title,
                           std::string body) {
    std::unique_lock lock(mutex_);
    const auto id = ++next_id_;
    // Read under the lock so that times never run backwards against ids.
    const auto time = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock_.system_now());
    entries_.push_front(NotificationEntry{std::move(title), std::move(body), id, time, category, level});
    while (entries_.size() > capacity) entries_.pop_back();
    unread_ = std::min(unread_ + 1, capacity);
}

void NotificationLog::mark_read() {
    std::unique_lock lock(mutex_);
    unread_ = 0;
}

void NotificationLog::clear() {
    std::unique_lock lock(mutex_);
    entries_.clear();
    unread_ = 0;
}

std::vector<NotificationEntry> NotificationLog::entries() const {
    std::shared_lock lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::size_t NotificationLog::unread() const {
    std::shared_lock lock(mutex_);
    return unread_;
}

NotificationLog& notification_log() {
    static NotificationLog log;
    return log;
}

void push_notification(NotificationLevel level, std::string_view title, std::string body) {
    notification_log().push(NotificationCategory::Trading, level, std::string(title), std::move(body));
}

void push_notification_with_title(NotificationCategory category, NotificationLevel level, std::string title,
                                  std::string body) {
    notification_log().push(category, level, std::move(title), std::move(body));
}

void push_notification_with_title_owned(NotificationLevel level, std::string title, std::string body) {
    notification_log().push(NotificationCategory::System, level, std::move(title), std::move(body));
}

void mark_notifications_read() { notification_log().mark_read(); }

void clear_notifications() { notification_log().clear(); }

std::vector<NotificationEntry> notifications() { return notification_log().entries(); }

std::size_t unread_notifications() { return notification_log().unread(); }

void push_core_notification(std::uint8_t level, std::string title, std::string body) {
    const auto known = level <= static_cast<std::uint8_t>(NotificationLevel::Error);
    push_notification_with_title_owned(known ? static_cast<NotificationLevel>(level) : NotificationLevel::Error,
                                       std::move(title), std::move(body));
}

}  // namespace quelt_terminal::gui::app
