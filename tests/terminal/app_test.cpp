#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>

#include <sys/stat.h>

#include "core/price_alerts/price_levels.h"
#include "core/util/log.h"
#include "core/sound/sounds_settings.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "terminal/cloud/hub_state.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/boot.h"
#include "terminal/gui/app/local_api_state.h"
#include "terminal/gui/app/notifications.h"
#include "terminal/gui/app/update/finres/checkpoint.h"
#include "terminal/proxy_provision/dedicated_cache.h"
#include "terminal/proxy_provision/service_provider.h"
#include "terminal/screener/store.h"
#include "terminal/startup.h"
#include "terminal/updater/updater_client.h"
#include "support/storage/temp_data_folder.h"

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
    const quelt_test::TempDataFolder folder;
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

namespace provision = quelt_terminal::proxy_provision;
namespace finres = quelt_terminal::gui::app::update::finres;
namespace qlog = quelt_core::util::log;

quelt_core::storage::data::Proxy dedicated_proxy() {
    return {"__dedicated", quelt_core::storage::data::ProxyScheme::Socks5, "10.1.2.3:1080", "install",
            "probe-secret-77"};
}

struct RestoreCase {
    std::string_view name;
    bool with_proxy;
    std::optional<std::int64_t> expires_in;  // seconds from now
    bool restored;
};

// The expiry must lie ahead: equal to now counts as expired.
const RestoreCase restore_cases[] = {
    {"one_second_ahead", true, 1, true},
    {"equal_to_now", true, 0, false},
    {"expired", true, -5, false},
    {"no_expiry", true, std::nullopt, false},
    {"no_proxy", false, 3600, false},
};

class DedicatedRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(DedicatedRestore, OnlyUnexpiredProxyIsRestored) {
    const auto& c = GetParam();
    constexpr std::int64_t now = 1'700'000'000;
    provision::DedicatedCache cache;
    if (c.with_proxy) cache.proxy = dedicated_proxy();
    if (c.expires_in) cache.expires_unix = now + *c.expires_in;
    const auto router = quelt_core::exchanges::make_proxy_router({}, {});
    qlog::ScopedCapture capture;
    EXPECT_EQ(provision::restore_dedicated_proxy(cache, router, now), c.restored);
    EXPECT_EQ(router.dedicated->value.has_value(), c.restored);
    const auto events = capture.events();
    if (!c.restored) {
        EXPECT_TRUE(events.empty());
        return;
    }
    EXPECT_EQ(*router.dedicated->value, dedicated_proxy());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "dedicated proxy restored from cache");
    EXPECT_EQ(events[0].target, "quelt_terminal::proxy_provision");
    EXPECT_EQ(events[0].level, qlog::Level::info);
    ASSERT_NE(events[0].field("addr"), nullptr);
    EXPECT_EQ(*events[0].field("addr"), "10.1.2.3:1080");
    for (const auto& [key, value] : events[0].fields) EXPECT_EQ(value.find("probe-secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(App, DedicatedRestore, ::testing::ValuesIn(restore_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The login is sealed at rest, the file is its owner's only, and the cache
// reads back whole; a missing refresh time or an extra key still reads.
TEST(App, DedicatedCacheSealedAtRestAndReadBack) {
    const quelt_test::TempDataFolder folder;
    provision::DedicatedCache cache{dedicated_proxy(), 1'700'000'100, std::nullopt};
    ASSERT_TRUE(provision::save_dedicated_proxy_cache(cache).has_value());
    const auto stored = folder.read(provision::dedicated_proxy_cache_path);
    EXPECT_EQ(stored.find("probe-secret"), std::string::npos);
    EXPECT_NE(stored.find("10.1.2.3:1080"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((folder.data() / provision::dedicated_proxy_cache_path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto back = provision::load_dedicated_proxy_cache();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, cache);

    folder.write(provision::dedicated_proxy_cache_path, "(expires_unix: Some(5), extra: 1)");
    const auto lenient = provision::load_dedicated_proxy_cache();
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(*lenient, (provision::DedicatedCache{std::nullopt, 5, std::nullopt}));
}

struct CheckpointCase {
    std::string_view name;
    std::optional<std::string_view> file;
    bool kept;
};

const CheckpointCase checkpoint_cases[] = {
    {"missing", std::nullopt, false},
    {"version_1_empty", "(version: 1, watermark: \"2024-05-01T07:00:00Z\", accounts: [])", true},
    {"version_1_with_account",
     "FinResCheckpoint(version: 1, watermark: \"2024-05-01T07:00:00.120Z\", unknown: 3, accounts: [(((name: Okx, "
     "market_type: Spot), \"key\"), (signed_pnl: \"1.5000\", fee: \"0.1\", signed_points: 2, spot: {\"BTCUSDT\": "
     "(cost: \"10\", qty: \"0.5\")}))])",
     true},
    {"version_2", "(version: 2, watermark: \"2024-05-01T07:00:00Z\", accounts: [])", false},
    {"no_version", "(watermark: \"2024-05-01T07:00:00Z\", accounts: [])", false},
    {"no_watermark", "(version: 1, accounts: [])", false},
    {"fold_without_points",
     "(version: 1, watermark: \"2024-05-01T07:00:00Z\", accounts: [(((name: Okx, market_type: Spot), \"k\"), "
     "(signed_pnl: \"1\", fee: \"0\", spot: {}))])",
     false},
    {"trailing_text", "(version: 1, watermark: \"2024-05-01T07:00:00Z\", accounts: []) x", false},
    {"not_ron", "{{{", false},
};

class FinResCheckpointLoad : public ::testing::TestWithParam<CheckpointCase> {};

// Kept only when it reads with version 1; otherwise none, with no log line
// and the file left as it was.
TEST_P(FinResCheckpointLoad, KeptOnlyWhenReadWithVersionOne) {
    const auto& c = GetParam();
    const quelt_test::TempDataFolder folder;
    if (c.file) folder.write(finres::finres_checkpoint_path, *c.file);
    qlog::ScopedCapture capture;
    const auto checkpoint = finres::load_finres_checkpoint();
    EXPECT_EQ(checkpoint.has_value(), c.kept);
    EXPECT_TRUE(capture.events().empty());
    if (c.file) {
        EXPECT_EQ(folder.read(finres::finres_checkpoint_path), *c.file);
    } else {
        EXPECT_FALSE(std::filesystem::exists(folder.data() / finres::finres_checkpoint_path));
    }
    if (checkpoint) {
        EXPECT_EQ(checkpoint->version, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(App, FinResCheckpointLoad, ::testing::ValuesIn(checkpoint_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(App, FinResCheckpointKeepsDecimalScaleThroughSaveAndLoad) {
    const quelt_test::TempDataFolder folder;
    folder.write(finres::finres_checkpoint_path, checkpoint_cases[2].file.value());
    const auto loaded = finres::load_finres_checkpoint();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->accounts.size(), 1u);
    EXPECT_EQ(loaded->accounts[0].second.signed_pnl.to_string(), "1.5000");
    ASSERT_TRUE(finres::save_finres_checkpoint(*loaded).has_value());
    const auto text = folder.read(finres::finres_checkpoint_path);
    EXPECT_NE(text.find("\"1.5000\""), std::string::npos);
    EXPECT_NE(text.find("\"2024-05-01T07:00:00.120Z\""), std::string::npos);
    EXPECT_EQ(finres::load_finres_checkpoint(), loaded);
    // Its account keys name API keys: the owner's alone.
    const auto perms = std::filesystem::status(folder.data() / finres::finres_checkpoint_path).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(App, ServiceAddressesFromSettings) {
    const quelt_terminal::screener::ScreenerFeedSettings feed;
    EXPECT_EQ(feed.app_token.size(), quelt_terminal::screener::app_token_length);
    const auto addresses = quelt_terminal::screener::feed_addresses({"eu.example", "main.example", "t"});
    EXPECT_EQ(addresses, (std::vector<std::string>{"wss://eu.example/stream?sources=density&chunks=500",
                                                   "wss://main.example/stream?sources=density&chunks=500"}));
    EXPECT_EQ(quelt_terminal::updater::update_base_urls({"https://eu.example", "https://upd.example"}),
              (std::vector<std::string>{"https://eu.example/upd", "https://upd.example"}));
}

// Construction against a data folder: the dedicated cache file is created or
// read and restored, the checkpoint and caches land in the App, and every
// shared part is built as the services are handed it.
TEST(App, ConstructionBuildsSharedServiceState) {
    const quelt_test::TempDataFolder folder;
    quelt_core::util::Runtime runtime({.worker_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime.start().has_value());
    for (const bool first_start : {true, false}) {
        SCOPED_TRACE(first_start);
        if (!first_start) {
            const auto far = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count() +
                             3600;
            ASSERT_TRUE(
                provision::save_dedicated_proxy_cache({dedicated_proxy(), far, std::nullopt}).has_value());
            folder.write(finres::finres_checkpoint_path, checkpoint_cases[1].file.value());
        }
        quelt_terminal::StartupState startup;
        startup.data.cloud = {std::nullopt, "https://own.example"};
        quelt_core::exchanges::types::Exchange key{quelt_core::exchanges::types::ExchangeName::Okx,
                                                   quelt_core::exchanges::types::MarketType::Spot};
        startup.exchange_metadata_cache.entries[key].blob = "{}";
        auto [state, task] = app::new_app(std::move(startup), runtime);
        EXPECT_TRUE(std::filesystem::exists(folder.data() / provision::dedicated_proxy_cache_path));
        EXPECT_EQ(state.proxy_router.dedicated->value.has_value(), !first_start);
        EXPECT_EQ(state.finres_checkpoint.has_value(), !first_start);
        EXPECT_EQ(state.exchange_metadata_cache.entries.at(key).blob, "{}");
        ASSERT_NE(state.cloud_hub, nullptr);
        EXPECT_FALSE(state.cloud_hub->link.has_value());
        ASSERT_NE(state.cloud_documents, nullptr);
        ASSERT_NE(state.screener_store, nullptr);
        EXPECT_EQ(state.screener_store->densities.items.capacity(), 500u);
        EXPECT_EQ(state.screener_store->signals.limit, 20'000u);
        EXPECT_EQ(state.screener_store->signals.items.capacity(), 20'000u);
        EXPECT_EQ(state.screener_store->notices.limit, 2'000u);
        ASSERT_NE(state.updater_client, nullptr);
        EXPECT_EQ(state.updater_client->base_urls.size(), 2u);
        EXPECT_NE(state.updater_client->provider, nullptr);
        ASSERT_NE(state.update_status, nullptr);
        EXPECT_TRUE(std::holds_alternative<quelt_terminal::updater::update_status::Idle>(state.update_status->status));
        ASSERT_NE(state.router, nullptr);
        EXPECT_EQ(state.router->parts().dedicated, state.proxy_router.dedicated);
        EXPECT_EQ(state.services.size(), app::service_names.size());
        // The local API controller starts with a full allowance and no server.
        EXPECT_EQ(state.local_api_control->allowance, 5.0);
        EXPECT_FALSE(state.local_api_control->server.has_value());
        EXPECT_TRUE(state.local_api_control->pending.empty());
        EXPECT_FALSE(state.local_api_control->last_request_at.has_value());
    }
    quelt_core::price_alerts::global_price_levels().replace({});
    quelt_terminal::telemetry_switch().store(true);
}

// A corrupt dedicated cache is set aside and replaced by the default record;
// the start goes on without a dedicated proxy.
TEST(App, CorruptDedicatedCacheSetAside) {
    const quelt_test::TempDataFolder folder;
    folder.write(provision::dedicated_proxy_cache_path, "(proxy: Some(oops");
    qlog::ScopedCapture capture;
    const auto cache = provision::load_dedicated_proxy_cache_or_default();
    EXPECT_EQ(cache, provision::DedicatedCache{});
    bool backed_up = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.data() / "data"))
        if (entry.path().filename().string().starts_with("dedicated_proxy.ron.corrupt-")) backed_up = true;
    EXPECT_TRUE(backed_up);
    const auto events = capture.events();
    bool logged = false;
    for (const auto& e : events) logged |= e.message == "Dedicated proxy cache load error, creating default storage";
    EXPECT_TRUE(logged);
    const auto reread = provision::load_dedicated_proxy_cache();
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, provision::DedicatedCache{});
}

}  // namespace
