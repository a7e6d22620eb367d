// src/terminal/gui/app/app.cpp
#include "terminal/gui/app/app.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "core/codec/debug_text.h"
#include "core/price_alerts/price_levels.h"
#include "core/sound/sound.h"
#include "core/sound/sounds_settings.h"
#include "core/util/log.h"
#include "core/util/panic.h"
#include "core/exchanges/registry.h"
#include "core/util/message_queue.h"
#include "core/util/runtime.h"
#include "core/util/task.h"
#include "terminal/cloud/hub_state.h"
#include "terminal/gui/app/local_api_state.h"
#include "terminal/gui/app/notifications.h"
#include "terminal/gui/app/outbox.h"
#include "terminal/gui/app/services.h"
#include "terminal/gui/app/toasts_view.h"
#include "terminal/proxy_provision/dedicated_cache.h"
#include "terminal/proxy_provision/service_provider.h"
#include "terminal/screener/store.h"
#include "terminal/startup.h"
#include "terminal/updater/updater_client.h"

namespace quelt_terminal::gui::app {
namespace {

namespace asio = boost::asio;
namespace exchanges = quelt_core::exchanges;
namespace ulog = quelt_core::util::log;

const ulog::Logger& exchanges_log() {
    static const auto& lg = ulog::logger("quelt_terminal::gui::app::update::exchanges");
    return lg;
}

// Stands in for a service until its own task is built: waits, doing
// nothing, until its handle cancels it.
asio::awaitable<void> idle_until_cancelled() {
    asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await never.async_wait(asio::use_awaitable);
}

// The seven services, each already handed what it will work with; their
// bodies come with their own subsystems. Coroutine parameters live in the
// task's frame, so each keeps its shared parts for the life of the task.
asio::awaitable<void> run_proxy_health_probes([[maybe_unused]] std::chrono::seconds period,
                                              [[maybe_unused]] exchanges::ProxyRouter parts) {
    co_await idle_until_cancelled();
}

asio::awaitable<void> run_dedicated_proxy_assignment([[maybe_unused]] std::string install_salt,
                                                     [[maybe_unused]] std::string version,
                                                     [[maybe_unused]] exchanges::ProxyRouter parts) {
    co_await idle_until_cancelled();
}

asio::awaitable<void> run_screener_feed([[maybe_unused]] std::vector<std::string> addresses,
                                        [[maybe_unused]] std::string app_token,
                                        [[maybe_unused]] std::shared_ptr<exchange_core::ProxyProvider> provider,
                                        [[maybe_unused]] screener::ScreenerFeedSender sender) {
    co_await idle_until_cancelled();
}

asio::awaitable<void> run_screener_hub([[maybe_unused]] screener::ScreenerFeedReceiver receiver,
                                       [[maybe_unused]] std::shared_ptr<screener::ScreenerStore> store) {
    co_await idle_until_cancelled();
}

asio::awaitable<void> run_updater([[maybe_unused]] std::shared_ptr<updater::UpdaterClient> client,
                                  [[maybe_unused]] std::shared_ptr<updater::UpdateState> status) {
    co_await idle_until_cancelled();
}

asio::awaitable<void> run_cloud_status_poll([[maybe_unused]] std::shared_ptr<cloud::CloudDocuments> documents,
                                            [[maybe_unused]] std::shared_ptr<cloud::CloudHubState> hub) {
    co_await idle_until_cancelled();
}

[[noreturn]] void broken_invariant(const char* text) {
    quelt_core::util::report_panic(std::make_exception_ptr(std::logic_error(text)), "update");
    std::abort();
}

ToolkitTheme make_toolkit_theme(const storage::Theme& active) {
    return {std::string(toolkit_theme_name), active.palette};
}

Task on_window_event(App& app, const message::WindowEvent& event) {
    // Early events (before the window is recorded) and events of windows
    // already gone change nothing.
    const auto window = app.windows.find(event.window);
    if (window == app.windows.end()) return Task::none();
    switch (event.kind) {
        case WindowEventKind::Focused: window->second.focused = true; break;
        case WindowEventKind::Unfocused: window->second.focused = false; break;
        case WindowEventKind::CloseRequested:
            if (app.main_window == event.window) return Task::end_run();
            break;
        case WindowEventKind::Moved:
        case WindowEventKind::Resized: break;
    }
    return Task::none();
}

exchanges::ProxyRouter make_app_proxy_router(const storage::CoreData& data) {
    std::vector<quelt_core::storage::data::Proxy> proxies;
    proxies.reserve(data.proxies.size());
    for (const auto& [name, proxy] : data.proxies) proxies.push_back(proxy);
    std::unordered_map<exchanges::types::ExchangeName, quelt_core::storage::data::ProxySelection> selections;
    for (const auto& [name, settings] : data.exchanges) selections.emplace(name, settings.proxy);
    return exchanges::make_proxy_router(proxies, std::move(selections));
}

// Starts every loadable market of the enabled venues. A load still running
// from an earlier call goes on; a key loaded twice is registered twice, the
// newer adapter replacing the older.
Task on_load_exchanges(App& app) {
    if (app.runtime == nullptr) return Task::none();
    std::erase_if(app.exchange_loads, [](const auto& load) { return load.is_finished(); });
    std::vector<exchanges::types::ExchangeName> enabled;
    for (const auto& [name, settings] : app.data.exchanges)
        if (settings.enabled) enabled.push_back(name);
    const auto connections = exchanges::load_connections(app.data.connections);
    auto entries = exchanges::build_load_entries(enabled, connections);
    if (entries.empty()) return Task::none();
    exchanges::LoadContext context;
    context.proxy_router = app.proxy_router;
    auto loads = exchanges::start_exchange_loads(std::move(entries), std::move(context));
    auto handles = exchanges::run_exchange_loads(
        app.runtime->executor(), std::move(loads), app.exchange_load_inbox,
        [inbox = app.inbox](exchanges::types::Exchange key) { inbox->push(message::ExchangeLoaded{key}); });
    std::ranges::move(handles, std::back_inserter(app.exchange_loads));
    return Task::none();
}

// Takes every finished load, whichever message announced it: a message may
// find the inbox already emptied by an earlier one.
Task on_exchange_loaded(App& app) {
    Task task;
    for (auto& load : app.exchange_load_inbox->drain()) {
        if (load.api) {
            app.exchanges->insert(load.exchange, std::move(*load.api));
            continue;
        }
        const auto venue = exchanges::types::to_string(load.exchange.name);
        const auto market = exchanges::types::to_string(load.exchange.market_type);
        const auto error = load.api.error().to_string();
        exchanges_log().error("exchange init failed",
                              {{"exchange", quelt_core::codec::debug_text(load.exchange)}, {"error", error}});
        task.messages.push_back(message::Toast{ShowToast{fmt::format("{} {}", venue, market),
                                                         exchanges::exchange_load_error_text(load.api.error()),
                                                         ToastLevel::Error}});
    }
    return task;
}

}  // namespace

App::App()
    : exchanges(std::make_unique<quelt_core::exchanges::ExchangeRegistry>()),
      exchange_load_inbox(std::make_shared<quelt_core::exchanges::LoadResults>()),
      inbox(std::make_shared<quelt_core::util::MessageQueue<AppMessage>>()) {}

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

WindowId allocate_window_id() {
    // Main thread only, like every window operation; starts at 1 so that 0
    // never names a window.
    static WindowId next = 0;
    return ++next;
}

std::shared_ptr<LocalApiState> make_local_api_state(const quelt_core::storage::config::LocalApiConfig& config) {
    auto state = std::make_shared<LocalApiState>();
    state->port = config.port;
    state->enabled = config.enabled;
    if (!config.enabled) return state;
    std::lock_guard lock(state->mutex);
    if (config.port >= lowest_local_api_port) {
        state->start_requested = true;
    } else {
        state->status = local_api_status::Failed{config.port, std::nullopt};
        state->changed = true;
    }
    return state;
}

ServiceSettings program_service_settings() {
    ServiceSettings settings;
    settings.telemetry_collector =
        ::telemetry::CollectorSettings{settings.updater.update_host + "/telemetry/v1/events", std::string(product_version)};
    return settings;
}

NewApp new_app(StartupState state, quelt_core::util::Runtime& runtime) {
    return new_app(std::move(state), runtime, ServiceSettings{});
}

NewApp new_app(StartupState state, quelt_core::util::Runtime& runtime, const ServiceSettings& services) {
    App app;
    app.runtime = &runtime;
    const auto start = [&](asio::awaitable<void> task) {
        app.services.push_back(quelt_core::util::spawn_owned(runtime.make_strand(), std::move(task)));
    };
    app.theme = make_toolkit_theme(state.themes.active);
    quelt_core::sound::set_sounds_config(state.config.sounds);
    quelt_core::price_alerts::global_price_levels().replace(state.price_alerts);
    auto link = cloud_link(state.data.cloud);
    app.local_api_control = make_local_api_state(state.config.general.local_api);

    app.proxy_router = make_app_proxy_router(state.data);
    start(run_proxy_health_probes(proxy_probe_period, app.proxy_router));
    // Before the assignment task starts, so that a still-valid proxy routes
    // from the first moment.
    const auto dedicated = proxy_provision::load_dedicated_proxy_cache_or_default();
    const auto now_unix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    (void)proxy_provision::restore_dedicated_proxy(dedicated, app.proxy_router, now_unix);
    start(run_dedicated_proxy_assignment(state.params.install_salt, std::string(product_version), app.proxy_router));

    telemetry_switch().store(state.config.general.error_reporting);
    start(::telemetry::run_telemetry_sender(std::make_shared<proxy_provision::ServiceProxyProvider>(
                                                app.proxy_router, proxy_provision::telemetry_failure_window),
                                            services.telemetry_collector));

    app.finres_checkpoint = update::finres::load_finres_checkpoint();
    app.started_at = std::chrono::steady_clock::now();

    app.router = std::make_shared<proxy_provision::ServiceProxyProvider>(app.proxy_router,
                                                                      proxy_provision::screener_failure_window);
    app.screener_store = std::make_shared<screener::ScreenerStore>();
    auto channel = screener::make_screener_feed_channel();
    start(run_screener_feed(screener::feed_addresses(services.screener_feed), services.screener_feed.app_token,
                            app.router, std::move(channel.sender)));
    start(run_screener_hub(std::move(channel.receiver), app.screener_store));

    app.update_status = std::make_shared<updater::UpdateState>();
    app.updater_client = std::make_shared<updater::UpdaterClient>(updater::UpdaterClient{
        updater::update_base_urls(services.updater),
        std::make_shared<proxy_provision::ServiceProxyProvider>(app.proxy_router, proxy_provision::updater_failure_window)});
    start(run_updater(app.updater_client, app.update_status));

    app.cloud_documents = std::make_shared<cloud::CloudDocuments>();
    app.cloud_hub = std::make_shared<cloud::CloudHubState>();
    app.cloud_hub->link = std::move(link);
    start(run_cloud_status_poll(app.cloud_documents, app.cloud_hub));

    app.config = std::move(state.config);
    app.data = std::move(state.data);
    app.params = std::move(state.params);
    app.window_state = std::move(state.window_state);
    app.themes = std::move(state.themes);
    app.price_alerts = std::move(state.price_alerts);
    app.symbols_cache = std::move(state.symbols_cache);
    app.exchange_metadata_cache = std::move(state.exchange_metadata_cache);
    app.notices = std::move(state.notices);
    return {std::move(app), Task::message(message::LoadExchanges{})};
}

Task app_update(App& app, AppMessage message) {
    if (auto* opened = std::get_if<message::MainWindowOpened>(&message)) {
        app.main_window = opened->window;
        app.windows.try_emplace(opened->window);
        return Task::none();
    }
    if (const auto* event = std::get_if<message::WindowEvent>(&message)) return on_window_event(app, *event);
    if (std::holds_alternative<message::LoadExchanges>(message)) return on_load_exchanges(app);
    if (std::holds_alternative<message::ExchangeLoaded>(message)) return on_exchange_loaded(app);
    if (auto* toast = std::get_if<message::Toast>(&message)) {
        if (const auto* close = std::get_if<CloseToast>(toast)) {
            app.toasts.close(close->id);
        } else if (apply_toast(app.toasts, std::get<ShowToast>(std::move(*toast)), std::chrono::steady_clock::now(),
                               notification_log())) {
            quelt_core::sound::play_sound_event(quelt_core::sound::SoundEventKind::OrderRejected);
        }
        return Task::none();
    }
    if (std::holds_alternative<message::Tick>(message)) app.toasts.expire(std::chrono::steady_clock::now());
    return Task::none();
}

std::string_view app_title(const App&, WindowId) { return app_title_text; }

float scale_factor_from_percent(std::uint16_t percent) {
    return static_cast<float>(std::clamp<std::uint16_t>(percent, 50, 300)) / 100.0F;
}

float app_scale_factor(const App& app, WindowId) { return scale_factor_from_percent(app.config.general.scale_percent); }

Modals& modals_mut(App& app) {
    if (!app.main_window) broken_invariant("App::modals_mut() called before MainWindowOpened");
    const auto window = app.windows.find(*app.main_window);
    if (window == app.windows.end()) broken_invariant("main window state missing in App::windows");
    return window->second.modals;
}

namespace {

template <class A>
auto& focused_window(A& app, const char* before_open) {
    for (auto& [id, window] : app.windows)
        if (window.focused) return window;
    if (!app.main_window) broken_invariant(before_open);
    const auto window = app.windows.find(*app.main_window);
    if (window == app.windows.end()) broken_invariant("focused window state missing");
    return window->second;
}

}  // namespace

const Tabs& focused_tabs(const App& app) {
    return focused_window(app, "focused_tabs() called before MainWindowOpened").tabs;
}

Tabs& focused_tabs_mut(App& app) {
    return focused_window(app, "focused_tabs_mut() called before MainWindowOpened").tabs;
}

void view_root(const App& app, WindowId, Outbox& outbox) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    const auto& text = app.theme.palette.text;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(text.r, text.g, text.b, text.a));
    ImGui::TextUnformatted(app_title_text.data(), app_title_text.data() + app_title_text.size());
    ImGui::PopStyleColor();
    if (!app.notices.empty()) {
        const auto& warning = app.theme.palette.warning;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(warning.r, warning.g, warning.b, warning.a));
        for (const auto& notice : app.notices) ImGui::TextWrapped("%s", notice.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::End();
    ToastPalette palette;
    const auto colour = [](const storage::Rgba& c) { return ToastColor{c.r, c.g, c.b, c.a}; };
    palette.error = colour(app.theme.palette.danger);
    palette.warning_info = colour(app.theme.palette.warning);
    palette.success = colour(app.theme.palette.success);
    palette.text = colour(app.theme.palette.text);
    if (auto close = view_toasts(app.toasts, palette)) outbox.push(message::Toast{*close});
}

}  // namespace quelt_terminal::gui::app
