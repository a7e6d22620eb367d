#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/exchanges/types/hooks.h"
#include "core/util/clock.h"
#include "terminal/gui/app/notifications.h"
#include "terminal/gui/app/toasts.h"

namespace {

using namespace std::chrono_literals;
using quelt_terminal::gui::app::NotificationCategory;
using quelt_terminal::gui::app::NotificationEntry;
using quelt_terminal::gui::app::NotificationLevel;
using quelt_terminal::gui::app::NotificationLog;
using quelt_terminal::gui::app::AppMessage;
using quelt_terminal::gui::app::ToastLevel;
using quelt_terminal::gui::app::ToastStack;
using quelt_terminal::gui::app::ToastTime;

void push_numbered(NotificationLog& log, int count) {
    for (int i = 0; i < count; ++i)
        log.push(NotificationCategory::Trading, NotificationLevel::Info, "t" + std::to_string(i), "");
}

// --- the log's bound, unread counter, mark-read and clear ---

enum class Between { Nothing, MarkRead, Clear };

struct LogCountCase {
    std::string_view name;
    int pushes_before;
    Between between;
    int pushes_after;
    std::size_t size;
    std::uint64_t newest_id, oldest_id;
    std::size_t unread;
};

constexpr LogCountCase log_count_cases[] = {
    {"below_bound", 5, Between::Nothing, 0, 5, 5, 1, 5},
    {"exactly_bound", 200, Between::Nothing, 0, 200, 200, 1, 200},
    {"oldest_dropped_past_bound", 201, Between::Nothing, 0, 200, 201, 2, 200},
    {"read_then_one_more", 250, Between::MarkRead, 1, 200, 251, 52, 1},
    {"read_keeps_entries", 3, Between::MarkRead, 0, 3, 3, 1, 0},
    {"clear_keeps_counting_ids", 3, Between::Clear, 1, 1, 4, 4, 1},
    {"clear_empties", 3, Between::Clear, 0, 0, 0, 0, 0},
};

class NotificationLogCounts : public ::testing::TestWithParam<LogCountCase> {};

TEST_P(NotificationLogCounts, MatchesTable) {
    const auto& c = GetParam();
    quelt_core::util::ManualClock clock;
    NotificationLog log(clock);
    push_numbered(log, c.pushes_before);
    if (c.between == Between::MarkRead) log.mark_read();
    if (c.between == Between::Clear) log.clear();
    push_numbered(log, c.pushes_after);

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), c.size);
    EXPECT_EQ(log.unread(), c.unread);
    if (entries.empty()) return;
    EXPECT_EQ(entries.front().id, c.newest_id);
    EXPECT_EQ(entries.back().id, c.oldest_id);
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i - 1].id, entries[i].id + 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Notifications, NotificationLogCounts, ::testing::ValuesIn(log_count_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationLog, EntryKeepsItsFieldsAndTime) {
    const auto start = quelt_core::util::SystemTime{} + 1'700'000'000s + 123456789ns;
    quelt_core::util::ManualClock clock({}, start);
    NotificationLog log(clock);
    log.push(NotificationCategory::Screener, NotificationLevel::Warning, "SML: stop-loss not placed", "");
    clock.advance(2s);
    log.push(NotificationCategory::System, NotificationLevel::Error, "second", "body text");

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (NotificationEntry{"second", "body text", 2, start + 2s, NotificationCategory::System,
                                             NotificationLevel::Error}));
    EXPECT_EQ(entries[1], (NotificationEntry{"SML: stop-loss not placed", "", 1, start,
                                             NotificationCategory::Screener, NotificationLevel::Warning}));
}

// Writers on several threads while a reader copies: every id is distinct,
// and no copy ever shows the list out of id order or a count past the bound.
TEST(NotificationLog, ConcurrentPushesKeepIdsDistinctAndOrdered) {
    constexpr int threads = 8;
    constexpr int per_thread = 150;
    NotificationLog log;
    std::atomic<bool> writing{true};
    std::atomic<int> bad_snapshots{0};

    std::thread reader([&] {
        while (writing.load()) {
            const auto entries = log.entries();
            const auto unread = log.unread();
            const bool ordered = std::is_sorted(entries.begin(), entries.end(),
                                                [](const auto& a, const auto& b) { return a.id > b.id; });
            if (!ordered || entries.size() > NotificationLog::capacity || unread > NotificationLog::capacity)
                ++bad_snapshots;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&log] { push_numbered(log, per_thread); });
    for (auto& w : writers) w.join();
    writing = false;
    reader.join();

    EXPECT_EQ(bad_snapshots.load(), 0);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), NotificationLog::capacity);
    EXPECT_EQ(log.unread(), NotificationLog::capacity);
    std::set<std::uint64_t> ids;
    for (const auto& e : entries) ids.insert(e.id);
    EXPECT_EQ(ids.size(), entries.size());
    EXPECT_EQ(entries.front().id, std::uint64_t{threads * per_thread});
    EXPECT_EQ(entries.back().id, std::uint64_t{threads * per_thread - NotificationLog::capacity + 1});
}

// --- the process's log and the ways into it ---

struct GlobalPushCase {
    std::string_view name;
    void (*push)();
    NotificationCategory category;
    NotificationLevel level;
};

namespace app = quelt_terminal::gui::app;

constexpr GlobalPushCase global_push_cases[] = {
    {"trading", [] { app::push_notification(NotificationLevel::Warning, "title", "body"); },
     NotificationCategory::Trading, NotificationLevel::Warning},
    {"chosen_category",
     [] { app::push_notification_with_title(NotificationCategory::Screener, NotificationLevel::Info, "title", "body"); },
     NotificationCategory::Screener, NotificationLevel::Info},
    {"system", [] { app::push_notification_with_title_owned(NotificationLevel::Error, "title", "body"); },
     NotificationCategory::System, NotificationLevel::Error},
    {"core_hook_info", [] { app::push_core_notification(0, "title", "body"); }, NotificationCategory::System,
     NotificationLevel::Info},
    {"core_hook_unknown_level_is_error", [] { app::push_core_notification(7, "title", "body"); },
     NotificationCategory::System, NotificationLevel::Error},
    {"through_installed_core_hook",
     [] {
         auto previous = quelt_core::exchanges::types::set_push_notification_hook(app::push_core_notification);
         quelt_core::exchanges::types::push_notification_with_title_owned(
             quelt_core::exchanges::types::notification_level_warning, "title", "body");
         quelt_core::exchanges::types::set_push_notification_hook(std::move(previous));
     },
     NotificationCategory::System, NotificationLevel::Warning},
};

class ProcessNotificationLog : public ::testing::TestWithParam<GlobalPushCase> {};

TEST_P(ProcessNotificationLog, FilesUnderItsCategory) {
    const auto& c = GetParam();
    app::clear_notifications();
    c.push();
    const auto entries = app::notifications();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, c.category);
    EXPECT_EQ(entries[0].level, c.level);
    EXPECT_EQ(entries[0].title, "title");
    EXPECT_EQ(entries[0].body, "body");
    EXPECT_EQ(app::unread_notifications(), 1u);
    app::mark_notifications_read();
    EXPECT_EQ(app::unread_notifications(), 0u);
    EXPECT_EQ(app::notifications().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Notifications, ProcessNotificationLog, ::testing::ValuesIn(global_push_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- toasts ---

struct FakeError {
    std::string to_string() const { return "connection refused"; }
};

struct ShownTexts {
    std::string title, body;
    ToastLevel level;
    friend bool operator==(const ShownTexts&, const ShownTexts&) = default;
};

ShownTexts shown_texts(const AppMessage& message) {
    const auto* request = std::get_if<quelt_terminal::gui::app::message::Toast>(&message);
    const auto* toast = request ? std::get_if<quelt_terminal::gui::app::ShowToast>(request) : nullptr;
    if (!toast) return {"<not a toast>", "", ToastLevel::Info};
    return {toast->title, toast->body, toast->level};
}

TEST(ToastBuilders, KeepTextsAndLevelAsGiven) {
    const std::string untrimmed = "  Signer installed: x  ";
    EXPECT_EQ(shown_texts(app::make_toast_message(untrimmed, "", ToastLevel::Success)),
              (ShownTexts{untrimmed, "", ToastLevel::Success}));
    EXPECT_EQ(shown_texts(app::make_toast_message_owned_body("SML", "BTC — limit entry not filled", ToastLevel::Warning)),
              (ShownTexts{"SML", "BTC — limit entry not filled", ToastLevel::Warning}));
    EXPECT_EQ(shown_texts(app::make_error_toast_message("Place Order Error", FakeError{})),
              (ShownTexts{"Place Order Error", "connection refused", ToastLevel::Error}));
    EXPECT_EQ(shown_texts(app::make_error_toast_message("Move Order Error", std::string("timeout"))),
              (ShownTexts{"Move Order Error", "timeout", ToastLevel::Error}));
}

TEST(ToastStack, ExpiresEachToastAfterItsLifetime) {
    const ToastTime t0{};
    ToastStack toasts(5s);
    EXPECT_FALSE(toasts.next_expiry().has_value());
    const auto first = toasts.show({"a", "", ToastLevel::Info}, t0);
    const auto second = toasts.show({"b", "", ToastLevel::Error}, t0 + 2s);
    EXPECT_NE(first, second);
    EXPECT_EQ(toasts.next_expiry(), t0 + 5s);

    toasts.expire(t0 + 5s - 1ns);
    EXPECT_EQ(toasts.shown().size(), 2u);
    toasts.expire(t0 + 5s);
    ASSERT_EQ(toasts.shown().size(), 1u);
    EXPECT_EQ(toasts.shown()[0].id, second);
    EXPECT_EQ(toasts.next_expiry(), t0 + 7s);
    toasts.expire(t0 + 7s);
    EXPECT_TRUE(toasts.shown().empty());
}

TEST(ToastStack, CloseTakesOnlyThatToastAndIgnoresGoneOnes) {
    ToastStack toasts;
    const auto a = toasts.show({"a", "", ToastLevel::Info}, {});
    const auto b = toasts.show({"b", "", ToastLevel::Info}, {});
    toasts.close(a);
    toasts.close(a);
    toasts.close(999);
    ASSERT_EQ(toasts.shown().size(), 1u);
    EXPECT_EQ(toasts.shown()[0].id, b);
}

struct ToastLevelCase {
    std::string_view name;
    ToastLevel level;
    bool logged;
};

constexpr ToastLevelCase toast_level_cases[] = {
    {"error", ToastLevel::Error, true},
    {"warning", ToastLevel::Warning, false},
    {"info", ToastLevel::Info, false},
    {"success", ToastLevel::Success, false},
};

class ApplyToast : public ::testing::TestWithParam<ToastLevelCase> {};

// Only an Error toast also lands in the log, as a System error.
TEST_P(ApplyToast, ShowsAndLogsOnlyErrors) {
    const auto& c = GetParam();
    NotificationLog log;
    ToastStack toasts;
    const bool sound = app::apply_toast(toasts, {"Save failed", "disk full", c.level}, {}, log);
    EXPECT_EQ(sound, c.logged);
    ASSERT_EQ(toasts.shown().size(), 1u);
    EXPECT_EQ(toasts.shown()[0].toast.title, "Save failed");
    EXPECT_EQ(toasts.shown()[0].toast.level, c.level);

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), c.logged ? 1u : 0u);
    if (c.logged) {
        EXPECT_EQ(entries[0].category, NotificationCategory::System);
        EXPECT_EQ(entries[0].level, NotificationLevel::Error);
        EXPECT_EQ(entries[0].title, "Save failed");
        EXPECT_EQ(entries[0].body, "disk full");
    }
}

INSTANTIATE_TEST_SUITE_P(Toasts, ApplyToast, ::testing::ValuesIn(toast_level_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
