// src/terminal/gui/app/notifications.h
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_core::util {
class Clock;
}

namespace quelt_terminal::gui::app {

// Which tab of the notifications panel lists an entry.
enum class NotificationCategory : std::uint8_t { System = 0, Trading = 1, Screener = 2 };

// Severity; chooses the entry's glyph and colour in the panel.
enum class NotificationLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

using NotificationTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct NotificationEntry {
    std::string title;
    std::string body;
    std::uint64_t id = 0;  // 1 for the first entry of the run
    NotificationTime time{};
    NotificationCategory category = NotificationCategory::System;
    NotificationLevel level = NotificationLevel::Info;

    friend bool operator==(const NotificationEntry&, const NotificationEntry&) = default;
};

// The panel's glyph for a level: "●", "▲", "■".
[[nodiscard]] std::string_view notification_level_glyph(NotificationLevel level);

// The panel's filter-tab label of a category, in English or Russian.
[[nodiscard]] std::string_view notification_category_label(NotificationCategory category, bool russian);

// The latest notifications, newest first, with the count of those not yet
// seen. Every thread may write: the interface, the periodic tick, stream and
// order code on the runtime's workers. One lock keeps the list, the id
// counter and the unread count in step, and nothing is called out while it
// is held, so no caller can deadlock on it.
class NotificationLog {
public:
    static constexpr std::size_t capacity = 200;

    // `clock` gives the entries' times and must outlive the log.
    explicit NotificationLog(const quelt_core::util::Clock& clock);
    NotificationLog();

    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    void push(NotificationCategory category, NotificationLevel level, std::string title, std::string body);

    // Unread back to 0; the entries stay.
    void mark_read();

    // Every entry goes and unread is 0; ids keep counting, so an id is never
    // seen twice in one run.
    void clear();

    // A copy of every entry, newest first.
    [[nodiscard]] std::vector<NotificationEntry> entries() const;
    [[nodiscard]] std::size_t unread() const;

private:
    const quelt_core::util::Clock& clock_;
    mutable std::shared_mutex mutex_;
    std::deque<NotificationEntry> entries_;
    std::uint64_t next_id_ = 0;
    std::size_t unread_ = 0;
};

// The process's log: made on first use by whichever thread comes first and
// kept until the process ends. Nothing of it is stored; each run starts empty.
[[nodiscard]] NotificationLog& notification_log();

// The ways the rest of the program files an entry in the process's log.
// Order and stream code report to Trading; the shell's own notices to System.
void push_notification(NotificationLevel level, std::string_view title, std::string body);
void push_notification_with_title(NotificationCategory category, NotificationLevel level, std::string title,
                                  std::string body);
void push_notification_with_title_owned(NotificationLevel level, std::string title, std::string body);

void mark_notifications_read();
void clear_notifications();

// A copy of the process's entries (newest first) and its unread count.
[[nodiscard]] std::vector<NotificationEntry> notifications();
[[nodiscard]] std::size_t unread_notifications();

// The function start-up installs as the core's push-notification hook, so
// that streams below the terminal reach this log. The core passes the
// level as its number; one the terminal does not know files as Error rather
// than being lost.
void push_core_notification(std::uint8_t level, std::string title, std::string body);

}  // namespace quelt_terminal::gui::app
