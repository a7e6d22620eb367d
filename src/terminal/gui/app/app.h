// src/terminal/gui/app/app.h
#pragma once

// The application state and its construction. `App` lives on the main
// thread, owned by the event loop; background services share with it only
// the mutex-guarded parts below. Messages change it through `app_update`;
// views only read it.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/exchanges/proxy_router.h"
#include "core/exchanges/registry.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/config/local_api.h"
#include "core/storage/data/proxy.h"
#include "core/util/message_queue.h"
#include "core/util/task.h"
#include "terminal/cloud/hub_state.h"
#include "terminal/gui/app/app_message.h"
#include "terminal/gui/app/outbox.h"
#include "terminal/gui/app/toasts.h"
#include "terminal/gui/app/update/finres/checkpoint.h"
#include "terminal/proxy_provision/service_provider.h"
#include "terminal/screener/feed_settings.h"
#include "terminal/screener/store.h"
#include "telemetry/sender.h"
#include "terminal/startup.h"
#include "terminal/updater/updater_client.h"

namespace quelt_core::util {
class Runtime;
}

namespace quelt_terminal::gui::app {

inline constexpr std::string_view app_title_text = "Quelt Terminal";
inline constexpr std::string_view toolkit_theme_name = "Quelt Terminal";
using cloud::default_cloud_hub_url;
inline constexpr std::uint16_t lowest_local_api_port = 1024;

// A window an update asks the event loop to open: the main window at boot,
// a torn-off window later. The loop creates it with the application's
// title, theme and scale, and hands `opened(id)` to the update once it
// exists.
struct OpenWindowRequest {
    WindowId id = 0;
    // Logical pixels, before the scale factor.
    float width = 1600.0f;
    float height = 900.0f;
    // None: the system's placement.
    std::optional<std::pair<float, float>> position;
    bool maximized = false;
    AppMessage (*opened)(WindowId) = nullptr;
};

// A fresh id for a window about to be opened; never reused in a run.
[[nodiscard]] WindowId allocate_window_id();

// What an update hands back to the event loop: messages it handles right
// after those already queued, windows to open or close, and whether the run
// ends.
struct Task {
    std::vector<AppMessage> messages;
    std::vector<OpenWindowRequest> open_windows;
    std::vector<WindowId> close_windows;
    bool exit = false;

    [[nodiscard]] static Task none() { return {}; }
    [[nodiscard]] static Task message(AppMessage m) {
        Task t;
        t.messages.push_back(std::move(m));
        return t;
    }
    [[nodiscard]] static Task end_run() {
        Task t;
        t.exit = true;
        return t;
    }
};

// The theme every window is drawn with, made from the active theme.
struct ToolkitTheme {
    std::string name;
    storage::Palette palette;
};

// The dialogs and tabs of one window; filled in with the tabs and modals.
struct Modals {};
struct Tabs {};

struct AppWindow {
    Modals modals;
    Tabs tabs;
    bool focused = false;
};

using cloud::cloud_link;
using cloud::CloudLink;

namespace local_api_status {
struct Stopped {
    friend bool operator==(const Stopped&, const Stopped&) = default;
};
struct Starting {
    std::uint16_t port = 0;
    friend bool operator==(const Starting&, const Starting&) = default;
};
struct Failed {
    std::uint16_t port = 0;
    // None: the port is refused ("use a port of 1024 or higher").
    std::optional<std::string> error;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace local_api_status
using LocalApiStatus = std::variant<local_api_status::Stopped, local_api_status::Starting, local_api_status::Failed>;

// One request the interface has yet to answer; its fields come with the
// server.
struct LocalApiRequest {};

// The local API's controller, shared with the server task.
struct LocalApiState {
    std::mutex mutex;
    // The running server's task; none until one starts.
    std::optional<quelt_core::util::TaskHandle> server;
    std::deque<LocalApiRequest> pending;
    LocalApiStatus status = local_api_status::Stopped{};
    // Both the instant of creation at first.
    std::chrono::steady_clock::time_point allowance_refilled_at = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point status_changed_at = allowance_refilled_at;
    std::optional<std::chrono::steady_clock::time_point> last_request_at;
    // Requests allowed now: refilled at 5 a second up to 5, one per request.
    double allowance = 5.0;
    std::uint16_t port = 0;
    bool enabled = false;
    bool changed = false;
    // Set when the settings ask for a server on a valid port; the server
    // task picks it up.
    bool start_requested = false;
};

// Builds the controller from the settings: disabled stays stopped; a port
// below 1024 publishes a failure naming the port without an error text; a
// valid port asks for the server.
[[nodiscard]] std::shared_ptr<LocalApiState> make_local_api_state(
    const quelt_core::storage::config::LocalApiConfig& config);

struct App {
    std::optional<WindowId> main_window;
    std::map<WindowId, AppWindow> windows;
    ToolkitTheme theme;
    storage::Config config;
    storage::CoreData data;
    Params params;
    storage::WindowState window_state;
    storage::ThemeStore themes;
    // Kept only when read with version 1; none makes the results rebuild it.
    std::optional<update::finres::FinResCheckpoint> finres_checkpoint;
    std::chrono::steady_clock::time_point started_at{};
    // The loaded venue adapters; empty until the loads report back.
    quelt_core::exchanges::ExchangeRegistry exchanges;
    // Where running loads leave their results for the ExchangeLoaded handler.
    std::shared_ptr<quelt_core::exchanges::LoadResults> exchange_load_inbox =
        std::make_shared<quelt_core::exchanges::LoadResults>();
    // The venue loads still running; dropping the App stops them.
    std::vector<quelt_core::util::TaskHandle> exchange_loads;
    quelt_core::price_alerts::PriceLevels price_alerts;
    quelt_core::storage::data::SymbolsCache symbols_cache;
    quelt_core::storage::data::ExchangeMetadataCache exchange_metadata_cache;
    // The proxy router's five shared parts, built from the stored proxies and
    // venue choices; every venue load routes through them.
    quelt_core::exchanges::ProxyRouter proxy_router;
    std::shared_ptr<screener::ScreenerStore> screener_store;
    // The screener feed's provider over the router parts.
    std::shared_ptr<proxy_provision::ServiceProxyProvider> router;
    std::shared_ptr<updater::UpdateState> update_status;
    std::shared_ptr<updater::UpdaterClient> updater_client;
    std::shared_ptr<cloud::CloudDocuments> cloud_documents;
    std::shared_ptr<cloud::CloudHubState> cloud_hub;
    // Where updates start background work; set by construction.
    quelt_core::util::Runtime* runtime = nullptr;
    std::shared_ptr<LocalApiState> local_api_control;
    // Where background tasks send their results; the event loop drains it
    // every pass and wakes when something arrives.
    std::shared_ptr<quelt_core::util::MessageQueue<AppMessage>> inbox =
        std::make_shared<quelt_core::util::MessageQueue<AppMessage>>();
    // The toasts the main window shows.
    ToastStack toasts;
    // What start-up has to tell the user, shown in the main window.
    std::vector<std::string> notices;
    // The background services, in start order; dropping the App stops them.
    std::vector<quelt_core::util::TaskHandle> services;
};

// The seven services by name, in the order construction starts them.
inline constexpr std::array<std::string_view, 7> service_names{
    "proxy health probes", "dedicated proxy assignment", "telemetry sender", "screener feed",
    "screener hub",        "updater",                    "cloud hub status poll"};

// The addresses and token of the maker's services that construction hands
// to them; tests point them elsewhere.
struct ServiceSettings {
    screener::ScreenerFeedSettings screener_feed;
    updater::UpdaterSettings updater;
    // None: batches stay in the spool file. Only the program itself sends,
    // so no test run reaches a collector.
    std::optional<::telemetry::CollectorSettings> telemetry_collector;
};

// What the program runs with: the built-in addresses, and telemetry sent to
// the collector on the update host.
[[nodiscard]] ServiceSettings program_service_settings();

inline constexpr std::chrono::seconds proxy_probe_period{20};

struct NewApp {
    App app;
    // Yields LoadExchanges, once.
    Task task;
};

// Publishes the sound settings, price alerts and telemetry switch, builds
// the shared service state and starts the services on `runtime`. Opens no
// window. `runtime` must outlive the App.
[[nodiscard]] NewApp new_app(StartupState state, quelt_core::util::Runtime& runtime,
                             const ServiceSettings& services = {});

// One branch per message; failures are handled inside.
[[nodiscard]] Task app_update(App& app, AppMessage message);

[[nodiscard]] std::string_view app_title(const App& app, WindowId window);
// scale_percent clamped to 50..300, over 100.
[[nodiscard]] float scale_factor_from_percent(std::uint16_t percent);
[[nodiscard]] float app_scale_factor(const App& app, WindowId window);

// Broken invariants stop the program through the panic handling: these are
// reached only from messages of open windows.
[[nodiscard]] Modals& modals_mut(App& app);
[[nodiscard]] const Tabs& focused_tabs(const App& app);
[[nodiscard]] Tabs& focused_tabs_mut(App& app);

// Draws the window's interface with ImGui between the shell's frame calls,
// the toast layer on top. What the user asks for in this frame (a toast
// closed early) goes into `outbox`, for the event loop to handle after it.
void view_root(const App& app, WindowId window, Outbox& outbox);

}  // namespace quelt_terminal::gui::app
