// src/telemetry/panic_record.cpp
#include "telemetry/panic_record.h"

#include <chrono>
#include <vector>

#include "telemetry/scrub.h"
#include "telemetry/spool.h"

namespace telemetry {
namespace {

// A dying thread waits no longer than this for a lock held elsewhere.
constexpr std::chrono::milliseconds dying_wait{2000};

}  // namespace

TelemetryEvent make_panic_event(EventTime ts, std::string_view message, std::string_view file, std::uint32_t line,
                                std::string_view backtrace) {
    TelemetryEvent event;
    event.ts = ts;
    event.level = Level::PANIC;
    event.target = "panic";
    event.message = cut_to_bytes(redact_url_credentials(valid_utf8(message)), max_message_bytes);
    event.file = valid_utf8(file);
    event.line = line;
    event.backtrace = cut_to_bytes(redact_url_credentials(valid_utf8(backtrace)), max_backtrace_bytes);
    return event;
}

void record_panic(TelemetryState& state, const std::atomic<bool>& enabled,
                  const std::optional<std::filesystem::path>& spool, const TelemetryEvent& event) {
    if (!enabled.load()) return;
    state.should_report(event);
    if (!spool) {
        (void)state.drain_within(dying_wait);
        return;
    }
    // The queue is drained under the spool's lock: whoever took this
    // event from the queue (the sender, or another panicking thread) has
    // saved it by the time the lock is ours, so when this returns and the
    // process ends, the event is on disk.
    (void)update_pending_events(
        *spool,
        [&](std::vector<TelemetryEvent>& pending) {
            auto drained = state.drain_within(dying_wait);
            if (drained.empty()) return false;
            merge_pending(pending, std::move(drained));
            return true;
        },
        dying_wait);
}

void telemetry_record_panic(std::string_view message, std::string_view file, std::uint32_t line,
                            std::string_view backtrace) {
    // The process is ending either way; a failure here must not replace the
    // panic's own report.
    try {
        const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
        record_panic(telemetry_state(), telemetry_switch(), telemetry_spool_path(),
                     make_panic_event(now, message, file, line, backtrace));
    } catch (...) {
    }
}

}  // namespace telemetry
