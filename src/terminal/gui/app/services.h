// src/terminal/gui/app/services.h
#pragma once

// The application's background services: their names in start order and
// the addresses they are handed at construction.

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "telemetry/sender.h"
#include "terminal/cloud/hub_state.h"
#include "terminal/screener/feed_settings.h"
#include "terminal/updater/updater_client.h"

namespace quelt_terminal::gui::app {

using cloud::cloud_link;
using cloud::CloudLink;
using cloud::default_cloud_hub_url;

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

}  // namespace quelt_terminal::gui::app
