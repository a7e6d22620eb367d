#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/clock.h"
#include "core/util/log.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/update_wrapper.h"

namespace {

namespace app = quelt_terminal::gui::app;
namespace qlog = quelt_core::util::log;
using namespace std::chrono_literals;

app::AppMessage in_tab(app::PanesMessage m) { return app::message::TabPanes{{}, std::move(m)}; }
app::AppMessage in_pane(app::PaneMessage m) { return in_tab(app::panes_message::Pane{7, std::move(m)}); }
app::AppMessage in_content(app::PaneContentMessage m) { return in_pane(app::pane_message::Content{std::move(m)}); }

struct NameCase {
    std::string_view name;
    app::AppMessage message;
    std::string_view expected;
};

const NameCase name_cases[] = {
    {"tick", app::message::Tick{}, "Tick"},
    {"toast_by_top_level_name", app::message::Toast{app::ShowToast{"t", "b", app::ToastLevel::Error}}, "Toast"},
    {"toast_close_by_top_level_name", app::message::Toast{app::CloseToast{3}}, "Toast"},
    {"window_event", app::message::WindowEvent{3, app::WindowEventKind::Focused}, "WindowEvent"},
    {"first", app::message::Welcome{}, "Welcome"},
    {"last", app::message::Empty{}, "Empty"},
    {"grid_close", in_tab(app::panes_message::Close{}), "Panes:Close"},
    {"grid_last_named", in_tab(app::panes_message::ArbitrageCloseAll{}), "Panes:ArbitrageCloseAll"},
    {"pane_close", in_pane(app::pane_message::Close{}), "Pane:Close"},
    {"pane_type_selection", in_pane(app::pane_message::TypeSelection{}), "Pane:TypeSelection"},
    {"content_type_selection", in_content(app::pane_content_message::TypeSelection{}), "Content:TypeSelection"},
    {"content_order_book", in_content(app::pane_content_message::OrderBook{}), "Content:OrderBook"},
    {"content_recurring", in_content(app::pane_content_message::RecurringOrders{}), "Content:RecurringOrders"},
    {"content_last", in_content(app::pane_content_message::FinRes{}), "Content:FinRes"},
};

class MessageName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MessageName, MatchesTable) { EXPECT_EQ(app::message_name(GetParam().message), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(UpdateWrapper, MessageName, ::testing::ValuesIn(name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

template <class V, class Wrap>
std::vector<std::string> all_names(Wrap wrap) {
    std::vector<std::string> names;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (names.emplace_back(app::message_name(wrap(V(std::in_place_index<I>)))), ...);
    }(std::make_index_sequence<std::variant_size_v<typename V::variant>>{});
    return names;
}

// Every level names each of its variants apart, with its own prefix only:
// a wrong row in one table shows up as a duplicate or a foreign prefix.
TEST(UpdateWrapper, EveryVariantHasOneDistinctName) {
    const auto top = all_names<app::AppMessage>([](app::AppMessage m) { return m; });
    const auto grid = all_names<app::PanesMessage>([](app::PanesMessage m) { return in_tab(std::move(m)); });
    const auto pane = all_names<app::PaneMessage>([](app::PaneMessage m) { return in_pane(std::move(m)); });
    const auto content =
        all_names<app::PaneContentMessage>([](app::PaneContentMessage m) { return in_content(std::move(m)); });

    std::set<std::string> seen;
    const auto check = [&](const std::vector<std::string>& names, std::string_view prefix, std::size_t wrapper) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i == wrapper) continue;  // named by what it carries
            const auto& n = names[i];
            EXPECT_TRUE(seen.insert(n).second) << "duplicate " << n;
            EXPECT_TRUE(n.starts_with(prefix)) << n;
            EXPECT_EQ(n.find(':'), prefix.empty() ? std::string::npos : prefix.size() - 1) << n;
        }
    };
    check(top, "", 6);
    check(grid, "Panes:", 19);
    check(pane, "Pane:", 5);
    check(content, "Content:", 100);
    EXPECT_EQ(seen.size(), 34u + 19u + 21u + 10u);
}

struct DurationCase {
    std::string_view name;
    std::chrono::nanoseconds duration;
    std::string_view text;
};

const DurationCase duration_cases[] = {
    {"fraction_of_ms", 63'500'000ns, "63.5ms"},
    {"one_ns_over_threshold", 50'000'001ns, "50.000001ms"},
    {"whole_ms", 50ms, "50ms"},
    {"fraction_of_s", 1'250'000'000ns, "1.25s"},
    {"whole_s", 2s, "2s"},
    {"microseconds", 1'500ns, "1.5µs"},
    {"nanoseconds", 7ns, "7ns"},
};

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, MatchesTable) { EXPECT_EQ(app::duration_debug_text(GetParam().duration), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(UpdateWrapper, DurationText, ::testing::ValuesIn(duration_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Steady readings in the order given; the wrapper reads twice per call.
class ScriptedClock final : public quelt_core::util::Clock {
public:
    explicit ScriptedClock(std::vector<quelt_core::util::SteadyTime> times) : times_(std::move(times)) {}
    quelt_core::util::SteadyTime steady_now() const override { return times_.at(next_++); }
    quelt_core::util::SystemTime system_now() const override { return {}; }
    boost::asio::awaitable<bool> sleep_for(quelt_core::util::Duration) const override { co_return true; }

private:
    std::vector<quelt_core::util::SteadyTime> times_;
    mutable std::size_t next_ = 0;
};

struct SlowCase {
    std::string_view name;
    app::AppMessage message;
    std::chrono::nanoseconds took;  // negative: the clock went back
    std::string_view logged_name;   // empty: nothing logged
    std::string_view logged_took;
};

const SlowCase slow_cases[] = {
    {"exactly_threshold_is_silent", app::message::Tick{}, 50ms, "", ""},
    {"one_ns_over", app::message::Tick{}, 50'000'001ns, "Tick", "50.000001ms"},
    {"slow_tick", app::message::Tick{}, 80ms, "Tick", "80ms"},
    {"seconds", in_pane(app::pane_message::Close{}), 1'250'000'000ns, "Pane:Close", "1.25s"},
    {"clock_went_back", app::message::Tick{}, -5s, "", ""},
};

class SlowUpdate : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowUpdate, WarnsOnlyAboveThresholdAndReturnsTask) {
    const auto& c = GetParam();
    const quelt_core::util::SteadyTime start{100s};
    ScriptedClock clock({start, start + c.took});
    app::App state;
    int calls = 0;
    const app::UpdateFunction update = [&](app::App&, app::AppMessage m) {
        ++calls;
        EXPECT_EQ(m.index(), c.message.index());
        app::Task task = app::Task::message(app::message::Welcome{});
        task.exit = true;
        return task;
    };
    qlog::ScopedCapture capture;
    const auto task = app::update_with_timing(state, c.message, update, clock);

    EXPECT_EQ(calls, 1);
    ASSERT_EQ(task.messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::message::Welcome>(task.messages[0]));
    EXPECT_TRUE(task.exit);
    const auto events = capture.events();
    if (c.logged_name.empty()) {
        EXPECT_TRUE(events.empty());
        return;
    }
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e.level, qlog::Level::warn);
    EXPECT_EQ(e.target, "quelt_terminal::gui::app::update");
    EXPECT_EQ(e.message, "Slow update");
    ASSERT_EQ(e.fields.size(), 2u);
    EXPECT_EQ(e.fields[0], (std::pair<std::string, std::string>{"msg", std::string(c.logged_name)}));
    EXPECT_EQ(e.fields[1], (std::pair<std::string, std::string>{"took", std::string(c.logged_took)}));
}

INSTANTIATE_TEST_SUITE_P(UpdateWrapper, SlowUpdate, ::testing::ValuesIn(slow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateWrapper, EmptyTaskStaysEmpty) {
    ScriptedClock clock({quelt_core::util::SteadyTime{}, quelt_core::util::SteadyTime{1ms}});
    app::App state;
    const auto task = app::update_with_timing(
        state, app::message::Empty{}, [](app::App&, app::AppMessage) { return app::Task::none(); }, clock);
    EXPECT_TRUE(task.messages.empty());
    EXPECT_FALSE(task.exit);
}

}  // namespace
