// src/telemetry/capture.h
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/util/log.h"
#include "telemetry/event.h"

// The producing half of telemetry: log events of level warn and error, and
// panics, become scrubbed events in a bounded process-wide queue that the
// sender and the panic record take from.
namespace telemetry {

inline constexpr std::size_t max_queued_events = 500;
inline constexpr std::size_t max_reported_warnings = 300;

// Whether telemetry may report: on from the start of the process until the
// settings say otherwise. Read without a lock on every warn or error.
[[nodiscard]] std::atomic<bool>& telemetry_switch();

// The queue and the set of warnings already reported. Each has its own
// lock, never held together and never across input or output, so a logging
// thread waits only for another's short append.
class TelemetryState {
public:
    // Warnings pass once per (target, message); errors and panics always. A
    // full queue drops its oldest event; a full warning set drops the new
    // warning.
    void should_report(TelemetryEvent event);
    // Every queued event, oldest first; the queue is left empty.
    [[nodiscard]] std::vector<TelemetryEvent> drain();
    // The same, giving up (with nothing) when the queue's lock is not free
    // within `wait`: a dying thread must not hang on a lock it cannot get.
    [[nodiscard]] std::vector<TelemetryEvent> drain_within(std::chrono::milliseconds wait);
    [[nodiscard]] std::size_t size() const;

private:
    bool first_report_of(std::uint64_t warning_hash);

    std::mutex warnings_mutex_;
    std::unordered_set<std::uint64_t> reported_warning_hashes_;
    mutable std::timed_mutex queue_mutex_;
    std::deque<TelemetryEvent> queue_;
};

// The process's queue.
[[nodiscard]] TelemetryState& telemetry_state();

// The single way into the process's queue; nothing while the switch is off.
void telemetry_should_report(TelemetryEvent event);
[[nodiscard]] std::vector<TelemetryEvent> drain_telemetry_queue();

// The capture of the logging set-up: one sink of the pipeline, called for
// every event the global filter lets through. Telemetry's own targets are
// never captured, so the sender never reports itself. The panicking flag
// belongs to the program's panic handling: once it is set, the hook's own
// "Application panicked" line must not become a second panic report.
class TelemetryLayer final : public quelt_core::util::log::Sink {
public:
    explicit TelemetryLayer(const std::atomic<bool>& panicking, TelemetryState& state = telemetry_state(),
                            const std::atomic<bool>& enabled = telemetry_switch());

    void write(const quelt_core::util::log::Event& event) override;

private:
    const std::atomic<bool>& panicking_;
    TelemetryState& state_;
    const std::atomic<bool>& enabled_;
};

// The event the capture makes of a log event: stamped with the event's
// time, message and field values scrubbed and cut, the call site kept. Nothing for levels other than warn
// and error or for telemetry's own targets.
[[nodiscard]] std::optional<TelemetryEvent> event_from_log(const quelt_core::util::log::Event& event);

}  // namespace telemetry
