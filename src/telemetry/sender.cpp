// src/telemetry/sender.cpp
#include "telemetry/sender.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/util/clock.h"
#include "telemetry/collector.h"
#include "telemetry/spool.h"

namespace telemetry {
namespace {

boost::asio::awaitable<DeliveryOutcome> keep_batch(std::span<const TelemetryEvent>) {
    co_return DeliveryOutcome::kept;
}

}  // namespace

boost::asio::awaitable<void> run_telemetry_pass(TelemetryState& state, const std::atomic<bool>& enabled,
                                                std::optional<std::filesystem::path> spool, DeliverBatch deliver) {
    if (!enabled.load()) {
        (void)state.drain();
        if (spool) {
            std::error_code ignored;
            std::filesystem::remove(*spool, ignored);
        }
        co_return;
    }
    auto pending = spool ? load_pending_events(*spool) : std::vector<TelemetryEvent>{};
    merge_pending(pending, state.drain());
    if (pending.empty()) co_return;

    const auto batch_size = std::min(pending.size(), max_batch_events);
    const auto outcome = co_await deliver(std::span<const TelemetryEvent>(pending.data(), batch_size));
    if (outcome == DeliveryOutcome::done)
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(batch_size));
    // Off the runtime's thread would be kinder to other tasks, but a pass
    // runs at most every 30 seconds and writes at most 2000 short events.
    if (spool) (void)save_pending_events(*spool, pending);
}

boost::asio::awaitable<void> run_telemetry_sender(DeliverBatch deliver, const quelt_core::util::Clock& clock,
                                                  TelemetryState& state, const std::atomic<bool>& enabled,
                                                  std::function<std::optional<std::filesystem::path>()> spool) {
    auto tick = clock.steady_now();
    for (;;) {
        // Named first: g++ 12 mishandles temporaries with destructors
        // inside a co_await expression.
        auto pass = run_telemetry_pass(state, enabled, spool(), deliver);
        co_await std::move(pass);
        // Passes keep their 30-second beat; one that ran past its next tick
        // is followed at once, and the beat restarts from there, so a slow
        // delivery never causes a burst of catch-up passes.
        const auto next = tick + sender_period;
        const auto now = clock.steady_now();
        if (next > now) {
            const bool woke = co_await clock.sleep_for(next - now);
            if (!woke) co_return;
            tick = next;
        } else {
            tick = now;
        }
    }
}

boost::asio::awaitable<void> run_telemetry_sender(std::shared_ptr<exchange_core::ProxyProvider> provider,
                                                  std::optional<CollectorSettings> collector) {
    DeliverBatch deliver = keep_batch;
    if (collector) deliver = deliver_to_collector(std::move(provider), std::move(*collector));
    auto sender = run_telemetry_sender(std::move(deliver), quelt_core::util::real_clock(), telemetry_state(),
                                       telemetry_switch(), telemetry_spool_path);
    co_await std::move(sender);
}

}  // namespace telemetry
