// src/terminal/gui/app/app.h
#pragma once

// The application state and its construction. `App` lives on the main
// thread, owned by the event loop; background services share with it only
// the mutex-guarded parts below. Messages change it through `app_update`;
// views only read it.
//
// Only the update, the root view and the event loop need the whole of it. A
// pane's code includes its own state and the parts it uses: the messages
// (app_message.h), the frame's outbox (outbox.h), the update's task
// (task.h), a window's state (window_state.h), the local API's controller
// (local_api_state.h) or the services' settings (services.h). The shared
// service state is held through pointers, so this header names those types
// without their definitions.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchanges/proxy_router.h"
#include "core/price_alerts/price_levels.h"
#include "core/storage/data/instrument_caches.h"
#include "terminal/build_params.h"
#include "terminal/gui/app/app_message.h"
#include "terminal/gui/app/task.h"
#include "terminal/gui/app/toasts.h"
#include "terminal/gui/app/update/finres/checkpoint.h"
#include "terminal/gui/app/window_state.h"
#include "terminal/storage/config.h"
#include "terminal/storage/core_data.h"
#include "terminal/storage/state.h"
#include "terminal/storage/theme.h"

namespace quelt_core::util {
class Runtime;
class TaskHandle;
template <class T>
class MessageQueue;
}  // namespace quelt_core::util

namespace quelt_core::exchanges {
class ExchangeRegistry;
class LoadResults;
}  // namespace quelt_core::exchanges

namespace quelt_terminal {
struct StartupState;
}
namespace quelt_terminal::screener {
struct ScreenerStore;
}
namespace quelt_terminal::proxy_provision {
class ServiceProxyProvider;
}
namespace quelt_terminal::updater {
struct UpdaterClient;
struct UpdateState;
}  // namespace quelt_terminal::updater
namespace quelt_terminal::cloud {
struct CloudDocuments;
struct CloudHubState;
}  // namespace quelt_terminal::cloud

namespace quelt_terminal::gui::app {

class Outbox;
struct LocalApiState;
struct ServiceSettings;

struct App {
    // Empty, with its inboxes and venue registry made; new_app fills it.
    App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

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
    // The loaded venue adapters; empty until the loads report back. Behind a
    // pointer so that every venue's interface stays out of this header.
    std::unique_ptr<quelt_core::exchanges::ExchangeRegistry> exchanges;
    // Where running loads leave their results for the ExchangeLoaded handler.
    std::shared_ptr<quelt_core::exchanges::LoadResults> exchange_load_inbox;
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
    std::shared_ptr<quelt_core::util::MessageQueue<AppMessage>> inbox;
    // The toasts the main window shows.
    ToastStack toasts;
    // What start-up has to tell the user, shown in the main window.
    std::vector<std::string> notices;
    // The background services, in start order; dropping the App stops them.
    std::vector<quelt_core::util::TaskHandle> services;
};

struct NewApp {
    App app;
    // Yields LoadExchanges, once.
    Task task;
};

// Publishes the sound settings, price alerts and telemetry switch, builds
// the shared service state and starts the services on `runtime`. Opens no
// window. `runtime` must outlive the App. Without settings the services get
// the defaults, which send no telemetry.
[[nodiscard]] NewApp new_app(StartupState state, quelt_core::util::Runtime& runtime);
[[nodiscard]] NewApp new_app(StartupState state, quelt_core::util::Runtime& runtime,
                             const ServiceSettings& services);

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
