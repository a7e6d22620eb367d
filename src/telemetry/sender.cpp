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

std::vector<TelemetryEvent> oldest_batch(const std::vector<TelemetryEvent>& pending) {
    const auto size = std::min(pending.size(), max_batch_events);
    return std::vector<TelemetryEvent>(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
}

// While a batch is away, the spool changes only at its ends: a panic
// appends behind, and beyond `max_pending_events` the oldest are dropped in
// front, which may take some of the batch with them. So the file starts
// with a tail of the batch, and the longest tail it starts with is what
// remains of it. (Shorter tails match only where the batch ends in equal
// events, which are duplicates down to the nanosecond.)
bool remove_delivered(std::vector<TelemetryEvent>& pending, std::span<const TelemetryEvent> batch) {
    for (std::size_t dropped = 0; dropped < batch.size(); ++dropped) {
        const auto rest = batch.subspan(dropped);
        if (rest.size() > pending.size() || !std::equal(rest.begin(), rest.end(), pending.begin())) continue;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(rest.size()));
        return true;
    }
    return false;
}

}  // namespace

boost::asio::awaitable<void> run_telemetry_pass(TelemetryState& state, const std::atomic<bool>& enabled,
                                                std::optional<std::filesystem::path> spool, DeliverBatch deliver) {
    // Off the runtime's thread would be kinder to other tasks, but a pass
    // runs at most every 30 seconds and writes at most 2000 short events.
    if (!enabled.load()) {
        if (!spool) {
            (void)state.drain();
            co_return;
        }
        (void)update_pending_events(*spool, [&](std::vector<TelemetryEvent>& pending) {
            (void)state.drain();
            pending.clear();
            return true;
        });
        co_return;
    }

    std::vector<TelemetryEvent> batch;
    if (spool) {
        // The drained queue reaches the file before anything is sent: a
        // panic on another thread then finds these events there instead of
        // ending the process with them only in this pass's memory.
        (void)update_pending_events(*spool, [&](std::vector<TelemetryEvent>& pending) {
            merge_pending(pending, state.drain());
            batch = oldest_batch(pending);
            return !pending.empty();
        });
    } else {
        batch = oldest_batch(state.drain());
    }
    if (batch.empty()) co_return;

    const auto outcome = co_await deliver(std::span<const TelemetryEvent>(batch));
    if (outcome != DeliveryOutcome::done || !spool) co_return;
    // The file may have changed while the batch was away; only the batch
    // leaves it.
    (void)update_pending_events(*spool, [&](std::vector<TelemetryEvent>& pending) {
        return remove_delivered(pending, batch);
    });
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
