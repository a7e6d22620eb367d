// src/telemetry/collector.h
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/proxy_provider.h"
#include "telemetry/event.h"
#include "telemetry/sender.h"

// Delivery of one batch to the maker's telemetry collector: a JSON POST
// over each of telemetry's routes in turn, a fresh client per attempt.
// Log target: telemetry (never captured, so the sender never reports
// itself).
namespace telemetry {

inline constexpr std::string_view collector_path = "/telemetry/v1/events";
// Mixed into the install identifier so it cannot be matched with the
// machine identifier other services see.
inline constexpr std::string_view install_id_prefix = "quelt-terminal-telem01";
inline constexpr std::chrono::seconds attempt_connect_limit{10};
inline constexpr std::chrono::seconds attempt_total_limit{20};

// Lowercase hex SHA-256 of the prefix followed by the machine identifier.
[[nodiscard]] std::string install_id_for(std::string_view machine_id);
// Computed once per process from the machine identifier ("unknown" when it
// cannot be read).
[[nodiscard]] const std::string& telemetry_install_id();

// The compact JSON body: "install_id", "app_version", "os", "events", each
// event's keys in field order with absent ones left out.
[[nodiscard]] std::string telemetry_batch_json(std::string_view install_id, std::string_view app_version,
                                               std::span<const TelemetryEvent> batch);

// Offers the batch over the provider's routes in order. A 2xx answer is
// done (through a proxy it also marks the direct route failed); a 4xx
// other than 429 is logged once and done; a 429, any other status, or no
// answer moves to the next route; a client that cannot be built keeps the
// batch at once. When every route failed the direct route is marked failed
// and the batch kept.
[[nodiscard]] boost::asio::awaitable<DeliveryOutcome> deliver_batch(
    std::shared_ptr<exchange_core::ProxyProvider> provider, CollectorSettings settings, std::string install_id,
    std::vector<TelemetryEvent> batch);

// `deliver_batch` bound to a provider and settings, with the process's
// install identifier.
[[nodiscard]] DeliverBatch deliver_to_collector(std::shared_ptr<exchange_core::ProxyProvider> provider,
                                                CollectorSettings settings);

}  // namespace telemetry
