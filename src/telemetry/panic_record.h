// src/telemetry/panic_record.h
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "telemetry/capture.h"
#include "telemetry/event.h"

// The panic's report to telemetry, made on the dying thread: the process
// ends right after, so the queue goes to the spool file at once instead of
// waiting for the sender.
namespace telemetry {

// Level PANIC, target "panic", no fields; message and backtrace redacted
// and cut; file and line as given.
[[nodiscard]] TelemetryEvent make_panic_event(EventTime ts, std::string_view message, std::string_view file,
                                              std::uint32_t line, std::string_view backtrace);

// Queues the panic's event and, while the switch is on, merges the whole
// queue into the spool file (at most `max_pending_events`, the oldest
// dropped) before it returns. Needs no runtime, never throws, and waits
// only a bounded time for a lock another thread holds.
void telemetry_record_panic(std::string_view message, std::string_view file, std::uint32_t line,
                            std::string_view backtrace);

// The same against a given queue, switch and spool path.
void record_panic(TelemetryState& state, const std::atomic<bool>& enabled,
                  const std::optional<std::filesystem::path>& spool, const TelemetryEvent& event);

}  // namespace telemetry
