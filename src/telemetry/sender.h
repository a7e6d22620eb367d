// src/telemetry/sender.h
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "exchange_core/proxy_provider.h"
#include "telemetry/capture.h"
#include "telemetry/event.h"

namespace quelt_core::util {
class Clock;
}

// The consuming half of telemetry: one task that, every 30 seconds, merges
// the spool file with the queue, offers the oldest events as one batch and
// writes back what is still undelivered. It runs on the async runtime for
// the life of the process and makes no last pass at exit.
namespace telemetry {

inline constexpr std::chrono::seconds sender_period{30};
inline constexpr std::size_t max_batch_events = 200;

// What became of one batch: delivered or refused for good (done), or to be
// offered again at the next pass (kept).
enum class DeliveryOutcome { done, kept };

using DeliverBatch =
    std::function<boost::asio::awaitable<DeliveryOutcome>(std::span<const TelemetryEvent> batch)>;

// One pass. While the switch is off it empties the queue and deletes the
// spool file; otherwise pending = spool + queue (the newest
// `max_pending_events`) is written to the spool first, then the oldest
// `max_batch_events` go to `deliver`; once done, just those leave the
// spool, whatever a panic added to it meanwhile (kept: the spool stays).
// Nothing pending: nothing delivered, the spool left alone.
[[nodiscard]] boost::asio::awaitable<void> run_telemetry_pass(TelemetryState& state, const std::atomic<bool>& enabled,
                                                              std::optional<std::filesystem::path> spool,
                                                              DeliverBatch deliver);

// The pass at once, then one on every `sender_period` beat of `clock`'s
// time until cancelled; a pass that overruns its beat is followed at once
// and the beat restarts from there. The spool path is asked for at every
// pass.
[[nodiscard]] boost::asio::awaitable<void> run_telemetry_sender(
    DeliverBatch deliver, const quelt_core::util::Clock& clock, TelemetryState& state,
    const std::atomic<bool>& enabled, std::function<std::optional<std::filesystem::path>()> spool);

// Where batches go and what they say about the program.
struct CollectorSettings {
    std::string url;  // https, the update host, "/telemetry/v1/events"
    std::string app_version;
};

// The task application construction starts, with the route provider made
// for telemetry alone, against the process's queue, switch and spool.
// Batches go to the collector; until its address is known every batch is
// kept, so events wait in the spool file instead of being lost.
[[nodiscard]] boost::asio::awaitable<void> run_telemetry_sender(
    std::shared_ptr<exchange_core::ProxyProvider> provider, std::optional<CollectorSettings> collector = std::nullopt);

}  // namespace telemetry
