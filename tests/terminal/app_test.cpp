#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "core/price_alerts/price_levels.h"
#include "core/sound/sounds_settings.h"
#include "core/util/runtime.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/boot.h"
#include "terminal/gui/app/notifications.h"

namespace {

namespace app = quelt_terminal::gui::app;
namespace storage = quelt_terminal::storage;
using app::WindowEventKind;

struct ScaleCase {
    std::uint16_t percent;
    float factor;
};

class ScaleFactor : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleFactor, ClampsTo50Through300) {
    app::App state;
    state.config.general.scale_percent = GetParam().percent;
    EXPECT_FLOAT_EQ(app::app_scale_factor(state, 1), GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(App, ScaleFactor,
                         ::testing::Values(ScaleCase{0, 0.5F}, ScaleCase{49, 0.5F}, ScaleCase{50, 0.5F},
                                           ScaleCase{100, 1.0F}, ScaleCase{125, 1.25F}, ScaleCase{300, 3.0F},
                                           ScaleCase{301, 3.0F}, ScaleCase{65535, 3.0F}),
                         [](const auto& info) { return std::to_string(info.param.percent); });

struct WindowCase {
    std::string_view name;
    storage::WindowGeometry stored;
    bool start_maximized;
    app::MainWindowSettings expected;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

const WindowCase window_cases[] = {
    {"first_start", {}, false, {1600, 900, std::nullopt, false}},
    {"first_start_maximized", {}, true, {1600, 900, std::nullopt, true}},
    {"no_position_takes_setting", {std::nullopt, 1000, 700, false}, true, {1000, 700, std::nullopt, true}},
    {"position_keeps_own_flag", {std::pair{10.0F, 20.0F}, 800, 600, false}, true,
     {800, 600, std::pair{10.0F, 20.0F}, false}},
    {"position_maximized", {std::pair{10.0F, 20.0F}, 800, 600, true}, false,
     {800, 600, std::pair{10.0F, 20.0F}, true}},
    {"bad_sizes_take_default", {std::nullopt, nan, -5, false}, false, {1600, 900, std::nullopt, false}},
    {"bad_position_dropped", {std::pair{nan, 20.0F}, 800, 600, false}, true, {800, 600, std::nullopt, true}},
};

class MainWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(MainWindow, SettingsFromStoredGeometry) {
    const auto& c = GetParam();
    EXPECT_EQ(app::main_window_settings(c.stored, c.start_maximized), c.expected);
}

INSTANTIATE_TEST_SUITE_P(App, MainWindow, ::testing::ValuesIn(window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The loop wakes for whichever comes first, the tick or a toast running out.
TEST(App, WakeDeadlineTakesEarlierOfTickAndToastExpiry) {
    const std::chrono::steady_clock::time_point tick{std::chrono::seconds(10)};
    EXPECT_EQ(app::wake_deadline(tick, std::nullopt), tick);
    EXPECT_EQ(app::wake_deadline(tick, tick - std::chrono::milliseconds(1)), tick - std::chrono::milliseconds(1));
    EXPECT_EQ(app::wake_deadline(tick, tick + std::chrono::seconds(1)), tick);
}

TEST(App, ClampsPositionIntoUsableBounds) {
    const app::ScreenRect bounds{0, 30, 1280, 770};
    EXPECT_EQ(app::clamp_to_bounds(100, 100, 800, 600, bounds), (std::pair{100, 100}));
    EXPECT_EQ(app::clamp_to_bounds(5000, -400, 800, 600, bounds), (std::pair{480, 30}));
    EXPECT_EQ(app::clamp_to_bounds(-50, 900, 800, 600, bounds), (std::pair{0, 200}));
    // Larger than the display: the top-left corner stays reachable.
    EXPECT_EQ(app::clamp_to_bounds(300, 300, 1600, 900, bounds), (std::pair{0, 30}));
}

// Before the main window is recorded, window events and every other message
// change nothing and never end the run.
TEST(App, MessagesBeforeMainWindowChangeNothing) {
    app::App state;
    const app::AppMessage early[] = {
        app::message::WindowEvent{1, WindowEventKind::Focused},
        app::message::WindowEvent{1, WindowEventKind::CloseRequested},
        app::message::WindowEvent{1, WindowEventKind::Unfocused},
        app::message::CursorMoved{},
        app::message::Tick{},
        app::message::LoadExchanges{},
        app::message::Toast{app::ShowToast{"t", "b", app::ToastLevel::Error}},
        app::message::Toast{app::CloseToast{1}},
    };
    for (const auto& m : early) {
        const auto task = app::app_update(state, m);
        EXPECT_FALSE(task.exit) << m.index();
        EXPECT_TRUE(task.messages.empty()) << m.index();
    }
    EXPECT_FALSE(state.main_window.has_value());
    EXPECT_TRUE(state.windows.empty());
}

TEST(App, MainWindowLifecycle) {
    app::App state;
    (void)app::app_update(state, app::message::MainWindowOpened{4});
    (void)app::app_update(state, app::message::MainWindowOpened{4});
    ASSERT_EQ(state.main_window, 4u);
    ASSERT_EQ(state.windows.size(), 1u);

    (void)app::app_update(state, app::message::WindowEvent{4, WindowEventKind::Focused});
    EXPECT_TRUE(state.windows.at(4).focused);
    (void)app::app_update(state, app::message::WindowEvent{4, WindowEventKind::Unfocused});
    EXPECT_FALSE(state.windows.at(4).focused);

    // Another window's close does not end the run; the main window's does.
    state.windows.try_emplace(9);
    EXPECT_FALSE(app::app_update(state, app::message::WindowEvent{9, WindowEventKind::CloseRequested}).exit);
    EXPECT_FALSE(app::app_update(state, app::message::WindowEvent{77, WindowEventKind::CloseRequested}).exit);
    EXPECT_TRUE(app::app_update(state, app::message::WindowEvent{4, WindowEventKind::CloseRequested}).exit);
}

TEST(App, FocusedTabsFollowFocusElseMainWindow) {
    app::App state;
    (void)app::app_update(state, app::message::MainWindowOpened{1});
    state.windows.try_emplace(2);
    EXPECT_EQ(&app::focused_tabs(state), &state.windows.at(1).tabs);
    state.windows.at(2).focused = true;
    EXPECT_EQ(&app::focused_tabs(state), &state.windows.at(2).tabs);
    EXPECT_EQ(&app::focused_tabs_mut(state), &state.windows.at(2).tabs);
    EXPECT_EQ(&app::modals_mut(state), &state.windows.at(1).modals);
}

// Every toast is shown; an Error toast is also filed in the notification log.
TEST(App, ToastsShownAndErrorsLogged) {
    app::App state;
    app::clear_notifications();
    const auto before = app::notifications().size();
    (void)app::app_update(state, app::message::Toast{app::ShowToast{"Saved", "theme", app::ToastLevel::Success}});
    EXPECT_EQ(app::notifications().size(), before);
    (void)app::app_update(state, app::message::Toast{app::ShowToast{"Place Order Error", "rejected", app::ToastLevel::Error}});
    ASSERT_EQ(state.toasts.shown().size(), 2u);
    EXPECT_EQ(state.toasts.shown()[1].toast.title, "Place Order Error");
    const auto entries = app::notifications();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.front().title, "Place Order Error");
    EXPECT_EQ(entries.front().body, "rejected");
    EXPECT_EQ(entries.front().category, app::NotificationCategory::System);
    EXPECT_EQ(entries.front().level, app::NotificationLevel::Error);
}

TEST(App, CloudLinkNeedsToken) {
    EXPECT_EQ(app::cloud_link({std::nullopt, "https://own.example"}), std::nullopt);
    EXPECT_EQ(app::cloud_link({"tok", std::nullopt}),
              (app::CloudLink{std::string(app::default_cloud_hub_url), "tok"}));
    EXPECT_EQ(app::cloud_link({"tok", "https://own.example"}), (app::CloudLink{"https://own.example", "tok"}));
}

struct LocalApiCase {
    std::string_view name;
    bool enabled;
    std::uint16_t port;
    app::LocalApiStatus status;
    bool start_requested;
};

const LocalApiCase local_api_cases[] = {
    {"disabled", false, 1023, app::local_api_status::Stopped{}, false},
    {"lowest_valid_port", true, 1024, app::local_api_status::Stopped{}, true},
    {"port_refused", true, 1023, app::local_api_status::Failed{1023, std::nullopt}, false},
};

class LocalApi : public ::testing::TestWithParam<LocalApiCase> {};

TEST_P(LocalApi, StatusFromSettings) {
    const auto& c = GetParam();
    quelt_core::storage::config::LocalApiConfig config;
    config.enabled = c.enabled;
    config.port = c.port;
    const auto state = app::make_local_api_state(config);
    EXPECT_EQ(state->status, c.status);
    EXPECT_EQ(state->start_requested, c.start_requested);
    EXPECT_EQ(state->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(App, LocalApi, ::testing::ValuesIn(local_api_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(App, ConstructionPublishesSettingsAndStartsServices) {
    quelt_core::util::Runtime runtime({.worker_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime.start().has_value());
    quelt_terminal::StartupState startup;
    startup.config.general.error_reporting = false;
    const auto saved_sounds = quelt_core::sound::sounds_config();
    startup.config.sounds.enabled = !saved_sounds.enabled;
    startup.price_alerts.levels["BTCUSDT"].push_back({quelt_core::util::Decimal(100), {}, std::nullopt, false});
    startup.data.exchanges[quelt_core::exchanges::types::ExchangeName::Okx].proxy =
        quelt_core::storage::data::proxy_selection::Direct{};
    quelt_terminal::telemetry_switch().store(true);
    {
        auto [state, task] = app::new_app(std::move(startup), runtime);
        ASSERT_EQ(task.messages.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<app::message::LoadExchanges>(task.messages[0]));
        EXPECT_FALSE(task.exit);
        EXPECT_EQ(state.theme.name, "Quelt Terminal");
        EXPECT_FALSE(state.main_window.has_value());
        EXPECT_FALSE(quelt_terminal::telemetry_switch().load());
        EXPECT_EQ(quelt_core::sound::sounds_config().enabled, !saved_sounds.enabled);
        EXPECT_EQ(state.services.size(), 7u);
        for (const auto& service : state.services) EXPECT_FALSE(service.is_finished());
        EXPECT_EQ(quelt_core::price_alerts::global_price_levels().snapshot().levels.count("BTCUSDT"), 1u);
        EXPECT_EQ(state.proxy_router.exchange_selections->value.at(quelt_core::exchanges::types::ExchangeName::Okx),
                  quelt_core::storage::data::ProxySelection(quelt_core::storage::data::proxy_selection::Direct{}));
    }
    quelt_core::price_alerts::global_price_levels().replace({});
    quelt_terminal::telemetry_switch().store(true);
    quelt_core::sound::set_sounds_config(saved_sounds);
}

}  // namespace
